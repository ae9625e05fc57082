; Pelmoran's installer and uninstaller: per user, without elevation.
;   makensis /DVERSION=1.2.0 /DSTAGE=<folder> /DOUTFILE=<setup.exe> /DICON=<pelmoran.ico> pelmoran.nsi
; STAGE holds what is installed: pelmoran.exe, whisper\whisper-cli.exe and
; licenses\*.txt (the same files as the portable zip).
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE | ICON
  !error "VERSION, STAGE, OUTFILE and ICON must be defined"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh

!define PRODUCT "Pelmoran"
!define PUBLISHER "Pelmoran"
!define IDENTIFIER "com.pelmoran.toolbox"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define WEBVIEW2_CLIENT "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Var WebView2Note

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)$WebView2Note"
!define MUI_FINISHPAGE_RUN "$INSTDIR\pelmoran.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartPelmoran)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one shown when the system's is none of these.
!insertmacro MUI_LANGUAGE "Turkish"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Indonesian"
!include "strings.nsh"

; ---- A running Pelmoran -------------------------------------------------------
; Its instance window (message-only, titled with the identifier) is found only
; in this user's session. Asked to close, it ends as its tray's quit does; one
; that has not ended after 10 s is terminated (its data files are written
; whole, by replacement, so nothing is left half-written).
!macro END_RUNNING_PELMORAN un
Function ${un}EndRunningPelmoran
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    FindWindow $0 "Pelmoran.Dispatch" "${IDENTIFIER}" -3
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 > 3
      MessageBox MB_ICONSTOP "$(CannotEnd)" /SD IDOK
      Abort
    ${EndIf}
    DetailPrint "$(Ending)"
    StrCpy $1 0
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    ; SYNCHRONIZE | PROCESS_TERMINATE
    System::Call "kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r1"
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${If} $1 P<> 0
      System::Call "kernel32::WaitForSingleObject(p r1, i 10000) i .r0"
      ${If} $0 != 0
        System::Call "kernel32::TerminateProcess(p r1, i 1)"
        System::Call "kernel32::WaitForSingleObject(p r1, i 10000)"
      ${EndIf}
      System::Call "kernel32::CloseHandle(p r1)"
    ${Else}
      Sleep 1000
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_PELMORAN ""
!insertmacro END_RUNNING_PELMORAN "un."

; ---- The WebView2 runtime, looked for where the program looks -----------------
; $0 is set to 1 when a usable runtime (93.0 or later) is installed.
!macro FIND_WEBVIEW2_AT root view folder
  ${If} $0 == 0
    SetRegView ${view}
    ReadRegStr $1 ${root} "${WEBVIEW2_CLIENT}" "pv"
    ${If} $1 != ""
    ${AndIf} $1 != "0.0.0.0"
      ${VersionCompare} $1 "93.0" $2
      ${If} $2 != 2
      ${AndIf} ${FileExists} "${folder}\Microsoft\EdgeWebView\Application\$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

Function FindWebView2
  StrCpy $0 0
  !insertmacro FIND_WEBVIEW2_AT HKLM 32 "$PROGRAMFILES32"
  !insertmacro FIND_WEBVIEW2_AT HKLM 32 "$PROGRAMFILES64"
  !insertmacro FIND_WEBVIEW2_AT HKLM 64 "$PROGRAMFILES32"
  !insertmacro FIND_WEBVIEW2_AT HKLM 64 "$PROGRAMFILES64"
  !insertmacro FIND_WEBVIEW2_AT HKCU 64 "$LOCALAPPDATA"
  SetRegView 64
FunctionEnd

; ---- Install ------------------------------------------------------------------
Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext current
  Call EndRunningPelmoran

  SetOutPath "$INSTDIR"
  File "${STAGE}\pelmoran.exe"
  SetOutPath "$INSTDIR\whisper"
  File "${STAGE}\whisper\whisper-cli.exe"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGE}\licenses\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\pelmoran.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelmoran.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call FindWebView2
  ${If} $0 == 0
    StrCpy $WebView2Note "$\r$\n$\r$\n$(WebView2Missing)"
    DetailPrint "$(WebView2Missing)"
  ${EndIf}
SectionEnd

; ---- Uninstall ----------------------------------------------------------------

; The start-with-Windows entry is the program's only when it starts this copy.
Function un.RemoveAutostart
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\pelmoran.exe"'
  ${OrIf} $0 == "$INSTDIR\pelmoran.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
FunctionEnd

Section "-un.${PRODUCT}"
  SetShellVarContext current
  Call un.EndRunningPelmoran
  Call un.RemoveAutostart

  ; Only what the installer put there: the folder may have been chosen by
  ; the user and hold other files.
  Delete "$INSTDIR\pelmoran.exe"
  Delete "$INSTDIR\whisper\whisper-cli.exe"
  RMDir "$INSTDIR\whisper"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Settings (the web view's storage), the clipboard history, the voice model and
; the logs. Notes (QuabNotes, also the data folder's own, and notes.json) and
; screenshots are the user's and stay.
Section /o "un.$(DeleteDataName)" DeleteData
  ${If} $LOCALAPPDATA != ""
    StrCpy $0 "$LOCALAPPDATA\${IDENTIFIER}"
    RMDir /r "$0\EBWebView"
    Delete "$0\clip.json"
    Delete "$0\clip.bad.json"
    RMDir /r "$0\models"
    Delete "$0\pelmoran.log"
    Delete "$0\pelmoran.old.log"
    RMDir "$0"
  ${EndIf}
SectionEnd

; After the sections, whose ids it uses.
Function un.onInit
  SetShellVarContext current
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${DeleteData}
  ${EndIf}
FunctionEnd
