@echo off
rem Runs run-tests.cmd in Windows Sandbox (Windows 10/11 Pro or Enterprise, the feature on):
rem this folder mapped read-only, the results written to a folder beside it.
setlocal
set "pack=%~dp0"
set "pack=%pack:~0,-1%"
set "results=%pack%-results"
set "wsb=%TEMP%\quorvane-tests.wsb"
if not exist "%results%" mkdir "%results%"
> "%wsb%" (
  echo ^<Configuration^>
  echo   ^<MappedFolders^>
  echo     ^<MappedFolder^>
  echo       ^<HostFolder^>%pack%^</HostFolder^>
  echo       ^<SandboxFolder^>C:\pack^</SandboxFolder^>
  echo       ^<ReadOnly^>true^</ReadOnly^>
  echo     ^</MappedFolder^>
  echo     ^<MappedFolder^>
  echo       ^<HostFolder^>%results%^</HostFolder^>
  echo       ^<SandboxFolder^>C:\results^</SandboxFolder^>
  echo       ^<ReadOnly^>false^</ReadOnly^>
  echo     ^</MappedFolder^>
  echo   ^</MappedFolders^>
  echo   ^<LogonCommand^>
  echo     ^<Command^>cmd.exe /c start "Quorvane tests" cmd.exe /k C:\pack\run-tests.cmd C:\results^</Command^>
  echo   ^</LogonCommand^>
  echo ^</Configuration^>
)
echo run-in-sandbox: %wsb%; the results will be in %results%
start "" "%wsb%"
