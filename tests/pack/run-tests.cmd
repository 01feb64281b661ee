@echo off
rem Proves a release of Quorvane on this Windows machine: the Windows test programs, then the
rem end-to-end driver's steps against the real program from a sample JDK folder. It changes the
rem machine's system environment while it runs and puts the Environment key back at the end.
rem Usage (as administrator): run-tests.cmd [RESULTS-FOLDER] [/y]   (/y: do not ask)
setlocal
set "pack=%~dp0"
set "results="
set "yes="
:arguments
if "%~1"=="" goto arguments_done
if /i "%~1"=="/y" (set yes=1) else if not defined results set "results=%~f1"
shift
goto arguments
:arguments_done
if not defined results set "results=%pack%results"
if /i "%USERNAME%"=="WDAGUtilityAccount" set yes=1
if defined CI set yes=1

"%pack%e2e_driver.exe" elevated >nul 2>&1
if errorlevel 1 (echo run-tests: run this as administrator. & exit /b 2)
if defined yes goto confirmed
echo This changes this machine's system environment ^(JAVA_HOME, CLASSPATH, Path^) while it
echo runs, and puts it back at the end. Use a virtual machine or Windows Sandbox.
set "answer="
set /p "answer=Go on? Y/N: "
if /i not "%answer%"=="Y" (echo run-tests: nothing done. & exit /b 3)
:confirmed

if not exist "%results%" mkdir "%results%"
del /q "%results%\*.log" "%results%\*.xml" "%results%\skipped.txt" "%results%\summary.txt" 2>nul
set "QUORVANE_SKIPPED=%results%\skipped.txt"
set "QUORVANE_GUIDE=%pack%windows-guide.txt"
set "snapshot=%results%\environment-before.txt"
set "work=%ProgramFiles%\Quorvane tests"
set "jdk=%work%\jdk 1.8"
set "jdkb=%work%\jdk-b"
set /a n=0, passed=0, failed=0
set "names="
rd /s /q "%work%" 2>nul
for %%d in ("%jdk%" "%jdkb%" "%work%\x;y\jdk") do (
  mkdir "%%~d\bin"
  copy /y "%pack%Quorvane.exe" "%%~d\" >nul
  copy /y "%pack%probe_program.exe" "%%~d\bin\java.exe" >nul
)

call :step snapshot "%snapshot%"
if errorlevel 1 (echo run-tests: could not save the Environment key: nothing tested. & exit /b 1)
rem QUORVANE_PACK_TESTS: a gtest filter in place of the whole suites (the Linux test command has
rem just run them under Wine, and proves here only that the pack runs them).
if defined QUORVANE_PACK_TESTS goto some_tests
call :gtest win32_tests win32_tests "--gtest_filter=-RealDesktopShell.*:ShellStall.*"
call :gtest win32_desktop_shell win32_tests "--gtest_filter=RealDesktopShell.*"
call :gtest win32_shell_stalls win32_tests "--gtest_filter=ShellStall.*"
goto tests_done
:some_tests
call :gtest win32_tests win32_tests "--gtest_filter=%QUORVANE_PACK_TESTS%"
:tests_done
call :gtest win32_utf8_tests win32_utf8_tests
call :step restore "%snapshot%"
call :step window "%jdk%\Quorvane.exe"
call :step install "%jdk%\Quorvane.exe" "%jdk%"
call :step logon-installed "%jdk%"
call :step uninstall "%jdk%\Quorvane.exe"
call :step logon-uninstalled "%jdk%"
call :step compare "%snapshot%"
call :step install-breaks-path "%work%\x;y\jdk\Quorvane.exe"
call :step other-writer "%jdk%\Quorvane.exe" 3
call :step path-rewriter "%jdk%\Quorvane.exe" 3
call :step uninstall-leaves-path "%jdk%\Quorvane.exe"
call :step copies-race "%jdk%\Quorvane.exe" "%jdk%" "%jdkb%\Quorvane.exe" 5
call :step copies-wait "%jdk%\Quorvane.exe" "%jdkb%\Quorvane.exe" "%jdkb%"
call :step copies-many "%jdk%" 8
call :step windows-only "%jdk%\Quorvane.exe" "%jdk%"
call :step restore "%snapshot%"
rd /s /q "%work%" 2>nul

rem Line by line: Wine's cmd writes only the first line of a redirected block.
set "summary=%results%\summary.txt"
>"%summary%" echo run-tests: %passed% passed, %failed% failed
if %failed% gtr 0 >>"%summary%" echo run-tests: failed:%names%
if exist "%QUORVANE_SKIPPED%" >>"%summary%" echo run-tests: skipped, each needs Windows:
if exist "%QUORVANE_SKIPPED%" >>"%summary%" type "%QUORVANE_SKIPPED%"
>>"%summary%" echo run-tests: logs and gtest XML in %results%
echo.
type "%summary%"
if %failed% gtr 0 exit /b 1
exit /b 0

rem One of the driver's steps (its exit code is its number of failed checks), to a log of its own.
:step
set /a n+=1
echo run-tests: %~1
"%pack%e2e_driver.exe" %* >"%results%\%n%-%~1.log" 2>&1
goto tally

rem A test program: its results as gtest XML.  :gtest NAME PROGRAM [FILTER]
:gtest
set /a n+=1
echo run-tests: %~1
"%pack%%~2.exe" --gtest_output=xml:"%results%\%~1.xml" %3 >"%results%\%n%-%~1.log" 2>&1
:tally
if errorlevel 1 (set /a failed+=1 & set "names=%names% %~1" & echo run-tests: %~1 FAILED) else set /a passed+=1
exit /b 0
