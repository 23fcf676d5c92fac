# Tests of the settings core.
