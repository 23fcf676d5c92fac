# upm_windows (MainWindow) and the unturned-plugin-manager executable.
