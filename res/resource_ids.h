// Resource numbers of setup.exe, shared by setup.rc and the code.
#pragma once

#define IDI_SETUP 128
#define IDD_SETUP_FRAME 102
#define IDD_LOADING 132
#define IDD_WELCOME 133
#define IDD_INSTALL_PROCESS 138
#define IDD_FINISH 140
#define IDD_INSERT_MEDIA 141
#define IDD_AD_PICTURE 142
#define IDD_CHANGE_PATH 9
#define IDD_LICENCE 134
#define IDD_README 135
#define IDD_REGISTER_INFO 136
#define IDD_PROGRAM_FOLDER 137

// Tarv-UnInstall.exe (uninstall.rc).
#define IDI_UNINSTALL 128
#define IDD_UNINSTALL_PROGRESS 300
