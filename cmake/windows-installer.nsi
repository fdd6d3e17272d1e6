; The Windows installer, for every user of the machine: the library and its
; header in the program's folder under Program Files, each plugin in the
; folder Windows keeps for its format under Common Files, and an uninstaller
; registered with Add/Remove Programs that takes away exactly what was put
; down. cmake/MakeInstaller.cmake runs it, with the cross build installed
; into STAGE (the zip's layout):
;   makensis -DSTAGE=... -DOUTFILE=... -DVERSION=... -DPUBLISHER=... -DUNINSTALL_KEY=... windows-installer.nsi
; /S installs or uninstalls silently.
; A 64-bit installer, as everything it installs is for x86-64 alone: it runs
; where they can run, and sees the 64-bit system's folders and registry.
Target amd64-unicode
SetCompressor /SOLID lzma

Name "Quorvanelith ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorvanelith"
RequestExecutionLevel admin
LicenseData "${STAGE}/LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; For every user: the folders and registry entries of all users, not one's own.
Function .onInit
  SetShellVarContext all
FunctionEnd
Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}/quorvanelith.dll"
  File "${STAGE}/quorvanelith.h"
  File "${STAGE}/LICENSE.txt"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${STAGE}/VST3/quorvanelith.vst3"
  SetOutPath "$COMMONFILES64\CLAP"
  File "${STAGE}/CLAP/quorvanelith.clap"
  SetOutPath "$COMMONFILES64\LV2"
  File /r "${STAGE}/LV2/quorvanelith.lv2"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvanelith"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The bundles are ours whole; a format's folder goes only when nothing else
; is left in it, so another maker's plugins stay where they are.
Section Uninstall
  RMDir /r "$COMMONFILES64\VST3\quorvanelith.vst3"
  RMDir "$COMMONFILES64\VST3"
  Delete "$COMMONFILES64\CLAP\quorvanelith.clap"
  RMDir "$COMMONFILES64\CLAP"
  RMDir /r "$COMMONFILES64\LV2\quorvanelith.lv2"
  RMDir "$COMMONFILES64\LV2"

  Delete "$INSTDIR\quorvanelith.dll"
  Delete "$INSTDIR\quorvanelith.h"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
