# upm_app_core: settings file, INI form, APPKEY protection.
