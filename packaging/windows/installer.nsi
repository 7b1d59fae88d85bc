; The Windows installer, built by scripts/package-windows.sh with makensis, which defines
; PRODUCT, COMPANY, VERSION, WEBSITE, OUTFILE, LICENCES (the text shown before installing) and
; FILES (the generated install and uninstall macros, one pair per component), and HAVE_AAX when
; an AAX bundle was built.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Only the uninstaller lives here; the plug-ins go where hosts look for them.
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 CompanyName "${COMPANY}"
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COMPANY}"

!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_LICENSE "${LICENCES}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Everything goes under Program Files and ProgramData, for all users: a standard user cannot.
!macro RequireAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP "Administrator rights are needed to install ${PRODUCT} for all users." /SD IDOK
        SetErrorLevel 740
        Quit
    ${EndIf}
    SetShellVarContext all
    SetRegView 64
!macroend

Function .onInit
    !insertmacro RequireAdmin
FunctionEnd

Function un.onInit
    !insertmacro RequireAdmin
FunctionEnd

Section "VST3 plug-in" SectionVst3
    SectionIn RO
    !insertmacro InstallVst3
SectionEnd

; Where VST3 hosts look for presets installed for all users (ProgramData\VST3 Presets).
Section "Factory presets" SectionPresets
    SectionIn RO
    !insertmacro InstallPresets
SectionEnd

!ifdef HAVE_AAX
Section "AAX plug-in (Pro Tools)" SectionAax
    !insertmacro InstallAax
    ; Remembered, so that the uninstaller removes the AAX bundle only when this installer wrote it.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "ZozaruviAax" 1
SectionEnd
!endif

Section "-Uninstaller"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    SectionGetSize ${SectionVst3} $0
    SectionGetSize ${SectionPresets} $1
    IntOp $0 $0 + $1
!ifdef HAVE_AAX
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "ZozaruviAax"
    ${If} $1 = 1
        SectionGetSize ${SectionAax} $1
        IntOp $0 $0 + $1
    ${EndIf}
!endif

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Exactly the files the installer wrote, and then their folders only where they are empty: a
; preset the user saved beside ours keeps its folder.
Section "Uninstall"
    !insertmacro UninstallVst3
    !insertmacro UninstallPresets
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "ZozaruviAax"
    ${If} $0 = 1
        !insertmacro UninstallAax
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"
SectionEnd
