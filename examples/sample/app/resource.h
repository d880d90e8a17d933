// Resource and command identifiers of Sample Notes, shared by the program and its resource script.
#pragma once

#define IDI_SAMPLE_NOTES 1
#define IDR_MAIN_MENU 100
#define IDR_ACCELERATORS 101
#define IDD_ABOUT 200

#define IDC_ABOUT_VERSION 201
#define IDC_ABOUT_OWNER 202
#define IDC_ABOUT_COMPANY 203

#define IDM_FILE_NEW 1001
#define IDM_FILE_OPEN 1002
#define IDM_FILE_SAVE 1003
#define IDM_FILE_SAVE_AS 1004
#define IDM_FILE_EXIT 1005
#define IDM_EDIT_UNDO 1101
#define IDM_EDIT_CUT 1102
#define IDM_EDIT_COPY 1103
#define IDM_EDIT_PASTE 1104
#define IDM_EDIT_DELETE 1105
#define IDM_EDIT_SELECT_ALL 1106
#define IDM_FORMAT_WORD_WRAP 1201
#define IDM_HELP_ABOUT 1301
