; Pelmoran's installer and uninstaller: per user, without elevation.
;   makensis /DVERSION=1.2.0 /DSTAGE=<folder> /DLISTS=<package-lists.nsh> /DOUTFILE=<setup.exe>
;            /DICON=<pelmoran.ico> pelmoran.nsi
; STAGE holds what is installed: pelmoran.exe, whisper\whisper-cli.exe and
; licenses\*.txt (the same files as the portable zip). LISTS, made by the
; build, names those files (PACKAGE_FILES) and the places where the program
; looks for the WebView2 runtime (FIND_WEBVIEW2_IN_PLACES).
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | LISTS | OUTFILE | ICON
  !error "VERSION, STAGE, LISTS, OUTFILE and ICON must be defined"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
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
!define WEBVIEW2_CLIENT_STATE "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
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
; The folder of the install the uninstall entry named before this one.
Var OldFolder
; A file this setup writes that is in the chosen folder and is not Pelmoran's.
Var Conflict
; The characters a name never holds (ReservedCharacters).
Var Reserved

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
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
!include "${LISTS}"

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
  Push $5
  StrCpy $2 0
  StrCpy $3 0
  ${Do}
    FindWindow $0 "Pelmoran.Dispatch" "${IDENTIFIER}" -3 $3
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    StrCpy $4 0
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r4) i"
    ; SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call "kernel32::OpenProcess(i 0x00101001, i 0, i r4) p .r1"
    !if "${un}" == "un."
      ; Whose copy it is, from its program's path, also when it cannot be
      ; ended (one started with administrator rights). One whose path cannot
      ; be read may be this folder's: unless it has ended meanwhile, the
      ; uninstall stops, removing nothing.
      ${If} $1 P<> 0
        StrCpy $5 $1
      ${Else}
        ; PROCESS_QUERY_LIMITED_INFORMATION
        System::Call "kernel32::OpenProcess(i 0x1000, i 0, i r4) p .r5"
      ${EndIf}
      StrCpy $4 ""
      ${If} $5 P<> 0
        System::Call "kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r4, *i ${NSIS_MAX_STRLEN})"
        ${If} $1 P= 0
          System::Call "kernel32::CloseHandle(p r5)"
        ${EndIf}
      ${EndIf}
      ${If} $4 == ""
        System::Call "user32::IsWindow(p r0) i .r5"
        ${If} $5 = 0
          StrCpy $3 0
          ${Continue}
        ${EndIf}
        MessageBox MB_ICONSTOP "$(CannotEnd)" /SD IDOK
        Abort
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
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_PELMORAN ""
!insertmacro END_RUNNING_PELMORAN "un."

; ---- What an install wrote ----------------------------------------------------
; The installer keeps a record of the files it writes in the install folder:
; its mark on the first line, then one path a line, relative to the folder.
; The uninstaller and a later setup remove the files on it, each by name; a
; folder without it is not an install of Pelmoran's, and nothing in it is
; removed. An install from before the record (1.2.0 and earlier) is known by
; its pelmoran.exe and its uninstall.exe, whose version resources both name
; Pelmoran (the uninstaller carries the installer's, VIAddVersionKey below);
; its files are EARLIER_FILES.
!define RECORD "installed-files.txt"
!define RECORD_MARK "Pelmoran's installer wrote the files below in this folder; its uninstaller removes them."

!macro EARLIER_FILES do
  !insertmacro ${do} "pelmoran.exe"
  !insertmacro ${do} "whisper\whisper-cli.exe"
  !insertmacro ${do} "licenses\brotli.txt"
  !insertmacro ${do} "licenses\gcc-runtime.txt"
  !insertmacro ${do} "licenses\libdeflate.txt"
  !insertmacro ${do} "licenses\libspng.txt"
  !insertmacro ${do} "licenses\mingw-w64-runtime.txt"
  !insertmacro ${do} "licenses\nlohmann-json.txt"
  !insertmacro ${do} "licenses\whisper.cpp.txt"
  !insertmacro ${do} "licenses\zlib.txt"
  !insertmacro ${do} "uninstall.exe"
!macroend

; What this setup writes, but for the record itself.
!macro INSTALLED_FILES do
  !insertmacro PACKAGE_FILES ${do}
  !insertmacro ${do} "uninstall.exe"
!macroend

!macro RECORD_FUNCTIONS un
; The product name in the version resource of the file on the stack, or "".
Function ${un}ProductName
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R5 ""
  System::Call "version::GetFileVersionInfoSizeW(w R0, p 0) i .R1"
  ${If} $R1 > 0
    System::Alloc $R1
    Pop $R2
    System::Call "version::GetFileVersionInfoW(w R0, i 0, i R1, p R2) i .R3"
    ${If} $R3 <> 0
      System::Call "version::VerQueryValueW(p R2, w '\VarFileInfo\Translation', *p .R3, *i .R4) i .R1"
      ${If} $R1 <> 0
      ${AndIf} $R4 >= 4
        System::Call "*$R3(&i2 .R3, &i2 .R4)"
        IntFmt $R3 "%04X" $R3
        IntFmt $R4 "%04X" $R4
        System::Call "version::VerQueryValueW(p R2, w '\StringFileInfo\$R3$R4\ProductName', *p .R3, *i .R4) i .R1"
        ${If} $R1 <> 0
          System::Call "kernel32::lstrcpynW(w .R5, p R3, i ${NSIS_MAX_STRLEN}) p"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Free $R2
  ${EndIf}
  StrCpy $R0 $R5
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Whose files the folder on the stack holds: "record" when it has this
; installer's record, "earlier" for an install from before the record, ""
; when it is not an install of Pelmoran's.
Function ${un}FolderKind
  Exch $R0
  Push $R1
  Push $R2
  StrCpy $R2 ""
  ClearErrors
  FileOpen $R1 "$R0\${RECORD}" r
  ${IfNot} ${Errors}
    Push $R1
    Call ${un}ReadRecordLine
    Pop $R2
    FileClose $R1
    ${If} $R2 S== "${RECORD_MARK}"
      StrCpy $R2 "record"
    ${Else}
      StrCpy $R2 ""
    ${EndIf}
  ${Else}
    Push "$R0\pelmoran.exe"
    Call ${un}ProductName
    Pop $R1
    Push "$R0\uninstall.exe"
    Call ${un}ProductName
    Pop $R2
    ${If} $R1 S== "${PRODUCT}"
    ${AndIf} $R2 S== "${PRODUCT}"
      StrCpy $R2 "earlier"
    ${Else}
      StrCpy $R2 ""
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R2
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The characters no name this installer writes holds: the reserved ones (the
; wildcards among them) and the control characters.
Function ${un}ReservedCharacters
  ${If} $Reserved == ""
    Push $0
    Push $1
    StrCpy $Reserved '<>:"/|?*'
    ${ForEach} $0 1 31 + 1
      IntFmt $1 "%c" $0
      StrCpy $Reserved "$Reserved$1"
    ${Next}
    Pop $1
    Pop $0
  ${EndIf}
FunctionEnd

; 1 when the name on the stack names a file or folder by its own name only: no
; "." or ".." (nor anything ending in a dot or a blank, which Windows cuts),
; and no device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with an extension too).
Function ${un}IsPlainComponent
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 1
  StrCpy $R1 $R0 1 -1
  ${If} $R0 == ""
  ${OrIf} $R1 == "."
  ${OrIf} $R1 == " "
    StrCpy $R3 0
  ${EndIf}
  ; The device a name reaches is the part before its first dot, blanks cut.
  StrCpy $R2 0
  ${Do}
    StrCpy $R1 $R0 1 $R2
    ${If} $R1 == "."
    ${OrIf} $R1 == ""
      ${Break}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R1 $R0 $R2
  ${Do}
    StrCpy $R2 $R1 1 -1
    ${If} $R2 != " "
      ${Break}
    ${EndIf}
    StrCpy $R1 $R1 -1
  ${Loop}
  ${If} $R1 == "CON"
  ${OrIf} $R1 == "PRN"
  ${OrIf} $R1 == "AUX"
  ${OrIf} $R1 == "NUL"
    StrCpy $R3 0
  ${EndIf}
  StrLen $R2 $R1
  ${If} $R2 = 4
    StrCpy $R2 $R1 3
    ${If} $R2 == "COM"
    ${OrIf} $R2 == "LPT"
      StrCpy $R1 $R1 1 3
      System::Call "shlwapi::StrPBrkW(w R1, w '0123456789${U+00B9}${U+00B2}${U+00B3}') p .R2"
      ${If} $R2 P<> 0
        StrCpy $R3 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; 1 when a path (pushed first) is relative and made of plain components
; (IsPlainComponent) joined by "\", none holding a reserved or control
; character or one of the characters pushed second; else 0.
Function ${un}IsPlainPath
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  Call ${un}ReservedCharacters
  StrCpy $R1 "$Reserved$R1"
  System::Call "shlwapi::StrPBrkW(w R0, w R1) p .R2"
  StrCpy $R1 1
  ${If} $R2 P<> 0
    StrCpy $R1 0
  ${EndIf}
  StrCpy $R2 0
  StrCpy $R3 0
  ${DoWhile} $R1 = 1
    StrCpy $R4 $R0 1 $R3
    ${If} $R4 == "\"
    ${OrIf} $R4 == ""
      IntOp $R4 $R3 - $R2
      StrCpy $R4 $R0 $R4 $R2
      Push $R4
      Call ${un}IsPlainComponent
      Pop $R1
      StrCpy $R4 $R0 1 $R3
      ${If} $R4 == ""
        ${Break}
      ${EndIf}
      IntOp $R2 $R3 + 1
    ${EndIf}
    IntOp $R3 $R3 + 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Exch $R1
FunctionEnd

; The folder on the stack as a full, normal path ("." and ".." resolved, "/"
; read as "\", no "\" at its end but a drive root's), when it is a full path
; on a drive or a share; any other path as given.
Function ${un}FullFolder
  Exch $R0
  Push $R1
  Push $R2
  ${WordReplace} $R0 "/" "\" "+" $R0
  StrCpy $R1 $R0 2 1
  StrCpy $R2 $R0 2
  ${If} $R1 == ":\"
  ${OrIf} $R2 == "\\"
    System::Call "kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R1, p 0) i .R2"
    ${If} $R2 > 0
    ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
      StrCpy $R0 $R1
      StrCpy $R1 $R0 1 -1
      ${If} $R1 == "\"
      ${AndIf} $R2 > 3
        StrCpy $R0 $R0 -1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The folder on the stack as a full, normal path (FullFolder) when it is a
; folder below a drive's root (X:\folder) or a share's (\\server\share\folder),
; named by plain components; else "". Only such a folder is installed into or
; has files removed.
Function ${un}UsableFolder
  Exch $R0
  Push $R1
  Push $R2
  Push $R0
  Call ${un}FullFolder
  Pop $R0
  StrCpy $R1 $R0 2 1
  StrCpy $R2 $R0 2
  ${If} $R1 == ":\"
    StrCpy $R1 $R0 "" 3
  ${ElseIf} $R2 == "\\"
    ; A server, a share and a folder in it.
    StrCpy $R1 $R0 "" 2
    ClearErrors
    ${WordFind} $R1 "\" "E#" $R2
    ${If} ${Errors}
    ${OrIf} $R2 < 3
      StrCpy $R1 ""
    ${EndIf}
  ${Else}
    StrCpy $R1 ""
  ${EndIf}
  ${If} $R1 != ""
    Push $R1
    Push ""
    Call ${un}IsPlainPath
    Pop $R2
  ${EndIf}
  ${If} $R1 == ""
  ${OrIf} $R2 <> 1
    StrCpy $R0 ""
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The first of the paths on the way from a folder (pushed first) to a file in
; it (pushed second, the file itself last) that is a junction or a symbolic
; link, relative to the folder; "" when none is.
Function ${un}LinkOnTheWay
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R4 ""
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R1 1 $R2
    ${If} $R3 == "\"
    ${OrIf} $R3 == ""
      StrCpy $R3 $R1 $R2
      StrCpy $R3 "$R0\$R3"
      System::Call "kernel32::GetFileAttributesW(w R3) i .R3"
      ${If} $R3 = -1
        ${Break}
      ${EndIf}
      ; FILE_ATTRIBUTE_REPARSE_POINT
      IntOp $R3 $R3 & 0x400
      ${If} $R3 <> 0
        StrCpy $R4 $R1 $R2
        ${Break}
      ${EndIf}
      StrCpy $R3 $R1 1 $R2
      ${If} $R3 == ""
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R1 $R4
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Exch $R1
FunctionEnd

; Removes the file at a relative path (pushed second) from a folder (pushed
; first), then the folders that leaves empty below that folder. A path that is
; not a plain name (IsPlainPath: no wildcard, no short name, no device) or
; goes through a link names no file of the install: that file stays, and so
; does the link. Leaves 1 on the stack when the file is still there, else 0.
Function ${un}RemoveFileOf
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  StrCpy $R2 1
  Push $R1
  Push "~"
  Call ${un}IsPlainPath
  Pop $R3
  ${If} $R3 = 1
    Push $R0
    Push $R1
    Call ${un}LinkOnTheWay
    Pop $R3
  ${Else}
    StrCpy $R3 $R1
  ${EndIf}
  ${If} $R3 == ""
    Delete "$R0\$R1"
    ${IfNot} ${FileExists} "$R0\$R1"
      StrCpy $R2 0
      ${GetParent} "$R0\$R1" $R3
      ${DoWhile} $R3 != $R0
        ClearErrors
        RMDir $R3
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        ${GetParent} $R3 $R3
      ${Loop}
    ${EndIf}
  ${EndIf}
  StrCpy $R1 $R2
  Pop $R3
  Pop $R2
  Pop $R0
  Exch $R1
FunctionEnd

; The next line of the record open at the handle on the stack, without its
; line end; the error flag is set after the last one. A line FileRead cuts
; (at a NUL byte or at its length) comes whole as "*", which names no file.
Function ${un}ReadRecordLine
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  ClearErrors
  FileRead $R0 $R1
  ${If} ${Errors}
    StrCpy $R1 ""
    StrCpy $R3 1
  ${Else}
    StrCpy $R2 $R1 1 -1
    ${If} $R2 != "$\n"
    ${AndIf} $R2 != "$\r"
      ; Unless it was the last, the line goes on.
      ${Do}
        ClearErrors
        FileRead $R0 $R2
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        StrCpy $R1 "*"
        StrCpy $R2 $R2 1 -1
        ${If} $R2 == "$\n"
        ${OrIf} $R2 == "$\r"
          ${Break}
        ${EndIf}
      ${Loop}
    ${EndIf}
    ${TrimNewLines} $R1 $R1
  ${EndIf}
  StrCpy $R0 $R1
  ${If} $R3 = 1
    SetErrors
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Removes from the folder on the stack the files its install wrote, each by
; name (RemoveFileOf), and the folders that leaves empty, the install folder
; last: the files on its record (the record goes once they all have), or
; those of an install from before the record. Nothing goes from a folder that
; is not an install of Pelmoran's, nor from one that is not a folder below a
; root (UsableFolder).
Function ${un}RemoveInstalledFiles
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R0
  Call ${un}UsableFolder
  Pop $R0
  StrCpy $R1 ""
  ${If} $R0 != ""
    Push $R0
    Call ${un}FolderKind
    Pop $R1
  ${EndIf}
  ${If} $R1 == "record"
    StrCpy $R3 0
    FileOpen $R1 "$R0\${RECORD}" r
    Push $R1
    Call ${un}ReadRecordLine
    Pop $R2
    ${Do}
      Push $R1
      Call ${un}ReadRecordLine
      Pop $R2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${If} $R2 != ""
        Push $R0
        Push $R2
        Call ${un}RemoveFileOf
        Pop $R2
        IntOp $R3 $R3 + $R2
      ${EndIf}
    ${Loop}
    FileClose $R1
    ${If} $R3 = 0
      Push $R0
      Push "${RECORD}"
      Call ${un}RemoveFileOf
      Pop $R2
    ${EndIf}
  ${ElseIf} $R1 == "earlier"
    !insertmacro EARLIER_FILES REMOVE_EARLIER_FILE
  ${EndIf}
  ${If} $R1 != ""
    ; A link as the install folder stays, whatever it points to.
    System::Call "kernel32::GetFileAttributesW(w R0) i .R2"
    IntOp $R2 $R2 & 0x400
    ${If} $R2 = 0
      RMDir "$R0"
    ${EndIf}
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend

!macro REMOVE_EARLIER_FILE rel
  Push $R0
  Push "${rel}"
  !ifdef __UNINSTALL__
    Call un.RemoveFileOf
  !else
    Call RemoveFileOf
  !endif
  Pop $R2
!macroend

!insertmacro RECORD_FUNCTIONS ""
!insertmacro RECORD_FUNCTIONS "un."

; ---- The WebView2 runtime, looked for where the program looks -----------------
; FindWebView2 sets $0 to 1 when a usable runtime (93.0 or later) is installed:
; in one of FIND_WEBVIEW2_IN_PLACES (LISTS), each a folder under which the
; version a client key names is installed, or the version folder a
; client-state key names.

; $2 is set to 1 when the runtime version ${version} can be used.
!macro USABLE_WEBVIEW2 version
  StrCpy $2 0
  ${If} ${version} != ""
  ${AndIf} ${version} != "0.0.0.0"
    ${VersionCompare} ${version} "93.0" $3
    ${If} $3 != 2
      StrCpy $2 1
    ${EndIf}
  ${EndIf}
!macroend

!macro FIND_WEBVIEW2_CLIENT root view folder
  ${If} $0 == 0
    SetRegView ${view}
    ReadRegStr $1 ${root} "${WEBVIEW2_CLIENT}" "pv"
    !insertmacro USABLE_WEBVIEW2 $1
    ${If} $2 = 1
    ${AndIf} ${FileExists} "${folder}\Microsoft\EdgeWebView\Application\$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend

!macro FIND_WEBVIEW2_CLIENT_STATE root view
  ${If} $0 == 0
    SetRegView ${view}
    ReadRegStr $1 ${root} "${WEBVIEW2_CLIENT_STATE}" "EBWebView"
    ${GetFileName} "$1" $4
    !insertmacro USABLE_WEBVIEW2 $4
    ${If} $2 = 1
    ${AndIf} ${FileExists} "$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend

Function FindWebView2
  StrCpy $0 0
  !insertmacro FIND_WEBVIEW2_IN_PLACES
  SetRegView 64
FunctionEnd

; ---- Install ------------------------------------------------------------------

; The folder of an earlier install, unless /D= names one. /D= is the rest of
; the command line, read here rather than taken from NSIS, which drops a "/"
; in it and puts its default folder in place of one it refuses: a "/" is read
; as "\", and a "\" or blank at its end goes, as NSIS cleans it. Either is
; taken as its full, normal path (FullFolder). A silent install refuses a /D=
; that is not a folder below a drive's or a share's root (UsableFolder); a
; folder that cannot be made or written to is refused when the install
; begins. The wizard shows the folder given, where it cannot go on if it
; cannot be a folder (.onVerifyInstDir).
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
    Push $0
    Call UsableFolder
    Pop $0
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
    Return
  ${EndIf}
  ${WordReplace} "$1" "/" "\" "+" $1
  ; A drive's root keeps its "\".
  ${Do}
    StrCpy $2 $1 1 -1
    StrCpy $3 $1 2 1
    StrLen $4 $1
    ${If} $2 != "\"
    ${AndIf} $2 != " "
      ${Break}
    ${EndIf}
    ${If} $3 == ":\"
    ${AndIf} $4 = 3
      ${Break}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
  Push $1
  Call FullFolder
  Pop $INSTDIR
  Push $INSTDIR
  Call UsableFolder
  Pop $2
  ${If} $2 == ""
  ${AndIf} ${Silent}
    MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

; The wizard goes on only with a folder below a drive's or a share's root,
; however it is spelt.
Function .onVerifyInstDir
  Push $INSTDIR
  Call UsableFolder
  Pop $0
  ${If} $0 == ""
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  SetRegView 64
  Call OnlyOneSetup
  Call ChooseInstallFolder
FunctionEnd

!macro MATCH_EARLIER_FILE rel
  ${If} $R0 == "${rel}"
    StrCpy $R3 1
  ${EndIf}
!macroend

; 1 when the file at the relative path on the stack, in $INSTDIR, is the
; install's there (on its record, or one of an install from before the
; record), else 0.
Function IsOurs
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  Push $INSTDIR
  Call FolderKind
  Pop $R1
  ${If} $R1 == "record"
    ${If} $R0 == "${RECORD}"
      StrCpy $R3 1
    ${Else}
      FileOpen $R1 "$INSTDIR\${RECORD}" r
      ${Do}
        Push $R1
        Call ReadRecordLine
        Pop $R2
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        ${If} $R2 == $R0
          StrCpy $R3 1
          ${Break}
        ${EndIf}
      ${Loop}
      FileClose $R1
    ${EndIf}
  ${ElseIf} $R1 == "earlier"
    !insertmacro EARLIER_FILES MATCH_EARLIER_FILE
  ${EndIf}
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

!macro FIND_CONFLICT rel
  ${If} $Conflict == ""
    Push $INSTDIR
    Push "${rel}"
    Call LinkOnTheWay
    Pop $Conflict
  ${EndIf}
  ${If} $Conflict == ""
  ${AndIf} ${FileExists} "$INSTDIR\${rel}"
    Push "${rel}"
    Call IsOurs
    Pop $0
    ${If} $0 = 0
      StrCpy $Conflict "${rel}"
    ${EndIf}
  ${EndIf}
!macroend

; $Conflict: the first file this setup writes that is already in $INSTDIR
; and is not the install's there, or the link (a junction or a symbolic link)
; that it would be written through; "" when there is none.
Function FindConflict
  Push $0
  StrCpy $Conflict ""
  !insertmacro INSTALLED_FILES FIND_CONFLICT
  !insertmacro FIND_CONFLICT "${RECORD}"
  Pop $0
FunctionEnd

; The folder chosen in the wizard: one that holds anything and is not an
; install of Pelmoran's is taken only when the user agrees; one with a file of
; another's where this setup writes one, or a link on the way to one, not at
; all. The folder is taken as its full, normal path.
Function FolderPageLeave
  Push $INSTDIR
  Call UsableFolder
  Pop $0
  ${If} $0 == ""
    Abort
  ${EndIf}
  StrCpy $INSTDIR $0
  Push $INSTDIR
  Call FolderKind
  Pop $0
  ${DirState} "$INSTDIR" $1
  ${If} $0 == ""
  ${AndIf} $1 = 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(FolderNotOurs)" IDYES agreed
    Abort
    agreed:
  ${EndIf}
  Call FindConflict
  ${If} $Conflict != ""
    MessageBox MB_ICONSTOP "$(FileNotOurs)"
    Abort
  ${EndIf}
FunctionEnd

; Before anything is written: the folder is one below a root, taken as its
; full, normal path; no file of another's, nor a link, is where this setup
; writes one; and the folder can be made and written to (tried with a file of
; a name of its own).
Function CheckInstallFolder
  Push $INSTDIR
  Call UsableFolder
  Pop $0
  ${If} $0 == ""
    MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
    Abort
  ${EndIf}
  StrCpy $INSTDIR $0
  Call FindConflict
  ${If} $Conflict != ""
    MessageBox MB_ICONSTOP "$(FileNotOurs)" /SD IDOK
    Abort
  ${EndIf}
  StrCpy $1 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $1 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${Errors}
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
    StrCpy $2 $INSTDIR
    System::Call "kernel32::GetTempFileNameW(w r2, w 'pel', i 0, w .r3) i .r0"
    ${If} $0 <> 0
      Delete $3
      Return
    ${EndIf}
  ${EndIf}
  ${If} $1 = 1
    RMDir "$INSTDIR"
  ${EndIf}
  MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
  Abort
FunctionEnd

; The volume and file index of the folder on the stack, the same for every
; path to it (case, a "\" at its end, a short name, a link), or "" when it
; cannot be opened.
Function FolderId
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  ; FILE_READ_ATTRIBUTES, shared for all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS (a folder)
  System::Call "kernel32::CreateFileW(w R0, i 0x80, i 7, p 0, i 3, i 0x02000000, p 0) p .R1"
  StrCpy $R0 ""
  ${If} $R1 P<> -1
    System::Alloc 52
    Pop $R2
    System::Call "kernel32::GetFileInformationByHandle(p R1, p R2) i .R3"
    System::Call "kernel32::CloseHandle(p R1)"
    ${If} $R3 <> 0
      ; BY_HANDLE_FILE_INFORMATION: dwVolumeSerialNumber, nFileIndexHigh, nFileIndexLow
      System::Call "*$R2(i, i, i, i, i, i, i, i .R3, i, i, i, i .R4, i .R1)"
      StrCpy $R0 "$R3:$R4:$R1"
    ${EndIf}
    System::Free $R2
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The earlier install in another folder, once this one is written and
; registered: the files it wrote go (none from a folder that is not an install
; of Pelmoran's), the data stay, and a start with Windows that started it now
; starts this copy.
Function RemoveOldCopy
  Push $OldFolder
  Call UsableFolder
  Pop $OldFolder
  ${If} $OldFolder == ""
    Return
  ${EndIf}
  Push $OldFolder
  Call FolderId
  Pop $0
  Push $INSTDIR
  Call FolderId
  Pop $1
  ${If} $0 != ""
  ${AndIf} $0 == $1
    Return
  ${EndIf}
  Push $OldFolder
  Call RemoveInstalledFiles
  ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $1 == '"$OldFolder\pelmoran.exe"'
  ${OrIf} $1 == "$OldFolder\pelmoran.exe"
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\pelmoran.exe"'
  ${EndIf}
FunctionEnd

!macro RECORD_FILE rel
  FileWrite $0 "${rel}$\r$\n"
!macroend

!macro PUT_FILE rel
  ${GetParent} "$INSTDIR\${rel}" $0
  SetOutPath $0
  File "/oname=$INSTDIR\${rel}" "${STAGE}\${rel}"
!macroend

Section "${PRODUCT}" Program
  SetShellVarContext current
  Call CheckInstallFolder
  Call EndRunningPelmoran
  ReadRegStr $OldFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"

  ; An install in this folder goes first, to be written anew.
  Push $INSTDIR
  Call RemoveInstalledFiles

  ; The record before the files: it names what a failed install leaves, too.
  CreateDirectory "$INSTDIR"
  ClearErrors
  FileOpen $0 "$INSTDIR\${RECORD}" w
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
    Abort
  ${EndIf}
  FileWrite $0 "${RECORD_MARK}$\r$\n"
  !insertmacro INSTALLED_FILES RECORD_FILE
  FileClose $0

  ; A file that could not be written (in silence, NSIS goes on without it)
  ; stops the install before it is registered and an earlier copy goes.
  ClearErrors
  !insertmacro PACKAGE_FILES PUT_FILE
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "$(FolderUnusable)" /SD IDOK
    Abort
  ${EndIf}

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

  Call RemoveOldCopy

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
  Push $0
  Call un.FullFolder
  Pop $0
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
  Push $INSTDIR
  Call un.RemoveInstalledFiles
SectionEnd

; Removes the file or folder on the stack and what it holds, without entering
; a junction or a symbolic link: such a link is removed itself, never what it
; points to.
Function un.RemoveTree
  Exch $R0
  Push $R1
  Push $R2
  System::Call "kernel32::GetFileAttributesW(w R0) i .R1"
  ${If} $R1 <> -1
    IntOp $R2 $R1 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
    IntOp $R1 $R1 & 0x10 ; FILE_ATTRIBUTE_DIRECTORY
    ${If} $R1 = 0
      Delete "$R0"
    ${ElseIf} $R2 <> 0
      RMDir "$R0"
    ${Else}
      FindFirst $R1 $R2 "$R0\*.*"
      ${DoWhile} $R2 != ""
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
          Push "$R0\$R2"
          Call un.RemoveTree
        ${EndIf}
        FindNext $R1 $R2
      ${Loop}
      FindClose $R1
      RMDir "$R0"
    ${EndIf}
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Settings (the web view's storage), the clipboard history, the voice model and
; the logs. Notes (QuabNotes, also the data folder's own, and notes.json) and
; screenshots are the user's and stay.
Section /o "un.DeleteData" DeleteData
  ${If} $LOCALAPPDATA != ""
    StrCpy $0 "$LOCALAPPDATA\${IDENTIFIER}"
    Push "$0\EBWebView"
    Call un.RemoveTree
    Delete "$0\clip.json"
    Delete "$0\clip.bad.json"
    Push "$0\models"
    Call un.RemoveTree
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
  ; Its folder as a full, normal path (_?= may spell it otherwise); one that is
  ; not below a root has nothing removed (RemoveInstalledFiles).
  Push $INSTDIR
  Call un.UsableFolder
  Pop $0
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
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
