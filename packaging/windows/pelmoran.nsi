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
!include nsDialogs.nsh

!define PRODUCT "Pelmoran"
!define PUBLISHER "Pelmoran"
!define IDENTIFIER "com.pelmoran.toolbox"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define WEBVIEW2_CLIENT "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_URL "https://developer.microsoft.com/microsoft-edge/webview2/"
; Held by the installer or the uninstaller that runs, so that only one runs.
!define SETUP_MUTEX "${IDENTIFIER}.setup"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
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
Var DeleteDataBox
Var CopyRemoval

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)$WebView2Note"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\pelmoran.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartPelmoran)"
; The runtime's address, shown (and opened when clicked) only when it is missing.
!define MUI_FINISHPAGE_LINK "${WEBVIEW2_URL}"
!define MUI_FINISHPAGE_LINK_LOCATION "${WEBVIEW2_URL}"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one shown when the system's is none of these.
!insertmacro MUI_LANGUAGE "Turkish"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Indonesian"
!include "strings.nsh"

; ---- The uninstaller's copy -----------------------------------------------------
; NSIS runs the uninstaller from a copy in a folder of its own under %TEMP%
; (~nsuN.tmp), which cannot go while the copy runs. A hidden command prompt,
; started as the copy ends, removes that folder once the copy has ended.
Function un.RemoveOwnCopy
  ${If} $CopyRemoval != ""
    Return
  ${EndIf}
  StrCpy $CopyRemoval 1
  ${GetParent} "$EXEDIR" $0
  ${GetFileName} "$EXEDIR" $1
  StrCpy $2 $1 4
  StrCpy $3 $1 "" -4
  ${If} $0 != $TEMP
  ${OrIf} $2 != "~nsu"
  ${OrIf} $3 != ".tmp"
    Return
  ${EndIf}
  StrCpy $0 '"$SYSDIR\cmd.exe" /d /q /c for /l %i in (1,1,30) do (rd /s /q "$EXEDIR" 2>nul & if exist "$EXEDIR" ping -n 2 127.0.0.1 >nul)'
  System::Alloc 104
  Pop $1
  System::Call "*$1(i 104)"
  System::Alloc 24
  Pop $2
  ; CREATE_NO_WINDOW, in the system folder rather than the one to remove
  System::Call "kernel32::CreateProcessW(p 0, w r0, p 0, p 0, i 0, i 0x08000000, p 0, w '$SYSDIR', p r1, p r2) i .r3"
  ${If} $3 <> 0
    System::Call "*$2(p .r4, p .r5)"
    System::Call "kernel32::CloseHandle(p r4)"
    System::Call "kernel32::CloseHandle(p r5)"
  ${EndIf}
  System::Free $1
  System::Free $2
FunctionEnd

Function un.onGUIEnd
  Call un.RemoveOwnCopy
FunctionEnd

Function un.onUninstSuccess
  ${If} ${Silent}
    Call un.RemoveOwnCopy
  ${EndIf}
FunctionEnd

Function un.onUninstFailed
  ${If} ${Silent}
    Call un.RemoveOwnCopy
  ${EndIf}
FunctionEnd

; ---- One installer or uninstaller at a time -----------------------------------
; The mutex stays held until this process ends.
!macro ONLY_ONE_SETUP un
Function ${un}OnlyOneSetup
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0 ?e'
  Pop $0
  ; ERROR_ALREADY_EXISTS
  ${If} $0 = 183
    MessageBox MB_ICONSTOP "$(AlreadyRunning)" /SD IDOK
    !if "${un}" == "un."
      Call un.RemoveOwnCopy
    !endif
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ONLY_ONE_SETUP ""
!insertmacro ONLY_ONE_SETUP "un."

; ---- A running Pelmoran -------------------------------------------------------
; Its instance window (message-only, titled with the identifier) is found only
; in this user's session. Asked to close, it ends as its tray's quit does; one
; that has not ended after 10 s is terminated (its data files are written
; whole, by replacement, so nothing is left half-written). The installer ends
; any copy; the uninstaller only the one started from its own folder.
!macro END_RUNNING_PELMORAN un
Function ${un}EndRunningPelmoran
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $2 0
  StrCpy $3 0
  ${Do}
    FindWindow $0 "Pelmoran.Dispatch" "${IDENTIFIER}" -3 $3
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    StrCpy $1 0
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    ; SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call "kernel32::OpenProcess(i 0x00101001, i 0, i r1) p .r1"
    !if "${un}" == "un."
      StrCpy $4 ""
      ${If} $1 P<> 0
        System::Call "kernel32::QueryFullProcessImageNameW(p r1, i 0, w .r4, *i ${NSIS_MAX_STRLEN})"
      ${EndIf}
      ${If} $4 != "$INSTDIR\pelmoran.exe"
        ${If} $1 P<> 0
          System::Call "kernel32::CloseHandle(p r1)"
        ${EndIf}
        StrCpy $3 $0
        ${Continue}
      ${EndIf}
    !endif
    IntOp $2 $2 + 1
    ${If} $2 > 3
      MessageBox MB_ICONSTOP "$(CannotEnd)" /SD IDOK
      Abort
    ${EndIf}
    DetailPrint "$(Ending)"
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
    StrCpy $3 0
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_PELMORAN ""
!insertmacro END_RUNNING_PELMORAN "un."

; Only what the installer put there: the folder may have been chosen by the
; user and hold other files.
!macro REMOVE_PROGRAM_FILES folder
  Delete "${folder}\pelmoran.exe"
  Delete "${folder}\whisper\whisper-cli.exe"
  RMDir "${folder}\whisper"
  Delete "${folder}\licenses\*.txt"
  RMDir "${folder}\licenses"
  Delete "${folder}\uninstall.exe"
  RMDir "${folder}"
!macroend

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

; The folder of an earlier install, unless /D= names one. A /D= folder that
; cannot be a folder (a file is in its way) is one NSIS replaces with the
; default before this runs: a silent install then fails, and the wizard shows
; the folder given, where it cannot go on.
Function ChooseInstallFolder
  System::Call "kernel32::GetCommandLineW() w .r0"
  StrCpy $1 ""
  StrLen $2 $0
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $0 4 $3
    ${If} $4 S== " /D="
      IntOp $3 $3 + 4
      StrCpy $1 $0 "" $3
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  ${If} $1 == ""
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${ElseIf} $1 S!= $INSTDIR
    StrCpy $INSTDIR $1
    ${If} ${Silent}
      MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  SetRegView 64
  Call OnlyOneSetup
  Call ChooseInstallFolder
FunctionEnd

; Before anything is written: the folder can be made and written to.
Function CheckInstallFolder
  StrCpy $1 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $1 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${Errors}
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
    FileOpen $0 "$INSTDIR\pelmoran-setup.tmp" w
    ${IfNot} ${Errors}
      FileClose $0
      Delete "$INSTDIR\pelmoran-setup.tmp"
      Return
    ${EndIf}
  ${EndIf}
  ${If} $1 = 1
    RMDir "$INSTDIR"
  ${EndIf}
  MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
  Abort
FunctionEnd

; An earlier install in another folder: its program files go, the data stay,
; and a start with Windows that started it now starts this copy.
Function RemoveOldCopy
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    Return
  ${EndIf}
  !insertmacro REMOVE_PROGRAM_FILES "$0"
  ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $1 == '"$0\pelmoran.exe"'
  ${OrIf} $1 == "$0\pelmoran.exe"
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\pelmoran.exe"'
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" Program
  SetShellVarContext current
  Call CheckInstallFolder
  Call EndRunningPelmoran
  Call RemoveOldCopy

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
  ; The installed files only (KB), whatever else the folder holds.
  SectionGetSize ${Program} $0
  FileOpen $1 "$INSTDIR\uninstall.exe" r
  FileSeek $1 0 END $2
  FileClose $1
  IntOp $2 $2 / 1024
  IntOp $0 $0 + $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call FindWebView2
  ${If} $0 == 0
    StrCpy $WebView2Note "$\r$\n$\r$\n$(WebView2Missing)"
    DetailPrint "$(WebView2Missing) ${WEBVIEW2_URL}"
  ${EndIf}
SectionEnd

Function FinishPageShow
  ${If} $WebView2Note == ""
    ShowWindow $mui.FinishPage.Link ${SW_HIDE}
  ${EndIf}
FunctionEnd

; ---- Uninstall ----------------------------------------------------------------
; The shortcut, the entry and the start with Windows are this copy's only when
; they name its folder: another install may have taken them over.

Function un.RemoveAutostart
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\pelmoran.exe"'
  ${OrIf} $0 == "$INSTDIR\pelmoran.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
FunctionEnd

; The shortcut's target, read through the shell's IShellLinkW and IPersistFile.
Function un.RemoveShortcut
  StrCpy $0 "$SMPROGRAMS\${PRODUCT}.lnk"
  ${IfNot} ${FileExists} "$0"
    Return
  ${EndIf}
  StrCpy $3 ""
  System::Call "ole32::CoCreateInstance(g '{00021401-0000-0000-C000-000000000046}', p 0, i 1, g '{000214F9-0000-0000-C000-000000000046}', *p .r1) i .r4"
  ${If} $4 = 0
    System::Call "$1->0(g '{0000010b-0000-0000-C000-000000000046}', *p .r2) i .r4"
    ${If} $4 = 0
      System::Call "$2->5(w r0, i 0) i .r4"
      ${If} $4 = 0
        System::Call "$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0) i"
      ${EndIf}
      System::Call "$2->2()"
    ${EndIf}
    System::Call "$1->2()"
  ${EndIf}
  ${If} $3 == "$INSTDIR\pelmoran.exe"
    Delete "$0"
  ${EndIf}
FunctionEnd

Function un.RemoveEntry
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
FunctionEnd

Section "-un.${PRODUCT}"
  SetShellVarContext current
  Call un.EndRunningPelmoran
  Call un.RemoveAutostart
  Call un.RemoveShortcut
  Call un.RemoveEntry
  !insertmacro REMOVE_PROGRAM_FILES "$INSTDIR"
SectionEnd

; Settings (the web view's storage), the clipboard history, the voice model and
; the logs. Notes (QuabNotes, also the data folder's own, and notes.json) and
; screenshots are the user's and stay.
Section /o "un.DeleteData" DeleteData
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

; After the sections, whose ids they use.
Function un.onInit
  SetShellVarContext current
  SetRegView 64
  Call un.OnlyOneSetup
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${DeleteData}
  ${EndIf}
FunctionEnd

; What the uninstall removes, and the option to delete the data too.
Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "$(DataTitle)" "$(DataSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 64u "$(DataText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 72u 100% 12u "$(DeleteDataLabel)"
  Pop $DeleteDataBox
  ${If} ${SectionIsSelected} ${DeleteData}
    ${NSD_Check} $DeleteDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DeleteDataBox $0
  ${If} $0 = ${BST_CHECKED}
    !insertmacro SelectSection ${DeleteData}
  ${Else}
    !insertmacro UnselectSection ${DeleteData}
  ${EndIf}
FunctionEnd
