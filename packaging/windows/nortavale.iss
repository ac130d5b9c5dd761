; Inno Setup script for the Windows installer. Build the release with CMake, run
; windeployqt on nortavale.exe in the staging folder, then compile this script.
; The "nortavale" link scheme is registered so that a clicked invitation link starts
; NortaVale with the link as its first argument (a running copy receives it instead).

#define AppName "NortaVale"
#define AppExe "nortavale.exe"
#ifndef StagingDir
  #define StagingDir "..\..\build\stage"
#endif

[Setup]
AppId={{6F1D6A2C-5E1B-4C8E-9A51-0B7C9E3D2A41}
AppName={#AppName}
AppVersion=0.1.0
AppPublisher=NortaVale
DefaultDirName={autopf}\{#AppName}
DefaultGroupName={#AppName}
OutputBaseFilename=NortaVale-Setup
ArchitecturesInstallIn64BitMode=x64
PrivilegesRequired=admin

[Files]
Source: "{#StagingDir}\*"; DestDir: "{app}"; Excludes: "share\nortavale\.env"; Flags: recursesubdirs ignoreversion
; The licences of the fonts compiled into the program.
Source: "..\licenses\*"; DestDir: "{app}\licenses"; Flags: ignoreversion
; The configuration file written by `cmake --install` (with the backend address and public
; key given when configuring) stays editable by administrators and is kept on upgrades.
Source: "{#StagingDir}\share\nortavale\.env"; DestDir: "{app}\resources"; DestName: ".env"; Flags: onlyifdoesntexist uninsneveruninstall

[Icons]
Name: "{group}\{#AppName}"; Filename: "{app}\{#AppExe}"
Name: "{autodesktop}\{#AppName}"; Filename: "{app}\{#AppExe}"; Tasks: desktopicon

[Tasks]
Name: desktopicon; Description: "Masaüstü simgesi oluştur"; Flags: unchecked

[Registry]
; nortavale://… links open NortaVale.
Root: HKCR; Subkey: "nortavale"; ValueType: string; ValueName: ""; ValueData: "URL:NortaVale Protocol"; Flags: uninsdeletekey
Root: HKCR; Subkey: "nortavale"; ValueType: string; ValueName: "URL Protocol"; ValueData: ""
Root: HKCR; Subkey: "nortavale\DefaultIcon"; ValueType: string; ValueName: ""; ValueData: """{app}\{#AppExe}"",0"
Root: HKCR; Subkey: "nortavale\shell\open\command"; ValueType: string; ValueName: ""; ValueData: """{app}\{#AppExe}"" ""%1"""

[Run]
Filename: "{app}\{#AppExe}"; Description: "NortaVale'yi başlat"; Flags: nowait postinstall skipifsilent
