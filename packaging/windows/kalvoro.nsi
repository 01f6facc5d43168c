; The Windows installer of kalvoro-cli: installs for the user who runs it, without asking for
; administrator rights, and adds a Start menu entry and an Explorer verb for .dxf drawings.
; Built by scripts/dist-windows with
;   makensis -INPUTCHARSET UTF8 -DVERSION=... -DSTAGING=... -DICON=... -DOUTFILE=... kalvoro.nsi

!ifndef VERSION | STAGING | ICON | OUTFILE
  !error "VERSION, STAGING, ICON and OUTFILE must be defined"
!endif

; The program is built for 64-bit Windows only, and so is its installer.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Kalvoro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvoro"
; The verb hangs under SystemFileAssociations, which Explorer offers for .dxf files whatever
; program opens them, so the drawing viewer the user chose stays the one that opens them.
!define VERB_PARENT "Software\Classes\SystemFileAssociations\.dxf\shell"
!define VERB_KEY "${VERB_PARENT}\Kalvoro"
!define MENU_FOLDER "$SMPROGRAMS\Kalvoro"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kalvoro"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "Instalace programu Kalvoro"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "© 2026 The Kalvoro developers"

Section
  SetOutPath "$INSTDIR"
  File "${STAGING}\kalvoro-cli.exe"
  File "${STAGING}\README.txt"
  File "${STAGING}\Kalvoro.csy"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A command prompt that finds kalvoro-cli, started in the user's own folder: the user's PATH
  ; is left as it is, since rewriting it from here could cut a long one short.
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Kalvoro (příkazový řádek).lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR;%PATH%" && cd /d "%USERPROFILE%" && kalvoro-cli --help"' \
    "$INSTDIR\kalvoro-cli.exe" 0
  CreateShortcut "${MENU_FOLDER}\Kalvoro – návod.lnk" "$INSTDIR\README.txt"

  ; The drawing's name reaches the program as one argument, with no shell in between that
  ; could read anything in the name as a command.
  WriteRegStr HKCU "${VERB_KEY}" "" "Převést v Kalvoro"
  WriteRegStr HKCU "${VERB_KEY}" "Icon" "$INSTDIR\kalvoro-cli.exe"
  WriteRegStr HKCU "${VERB_KEY}\command" "" '"$INSTDIR\kalvoro-cli.exe" -v "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kalvoro-cli.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there and nothing else: the folder goes only when it is empty,
; as a user may have kept drawings or notes of their own in it.
Section "Uninstall"
  Delete "$INSTDIR\kalvoro-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Kalvoro.csy"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Kalvoro (příkazový řádek).lnk"
  Delete "${MENU_FOLDER}\Kalvoro – návod.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKCU "${VERB_KEY}"
  DeleteRegKey /ifempty HKCU "${VERB_PARENT}"
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations\.dxf"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
