# shellcheck shell=bash
# Sourced by the rounds of the 64-bit prefix and of the code pages 932, 949 and 950, after lib.sh:
# what a person does there on first use.
#   first_use JDK_FOLDER REFUSED_FOLDER [LOADER...]
#       the window's texts read back from JDK_FOLDER; Install: reg of each LOADER (default wine,
#       the 32-bit one; wine64 the 64-bit one) reads JAVA_HOME, and a new cmd of each after a
#       restart finds JAVA_HOME, CLASSPATH and java from the Path;
#       Uninstall, after which cmd no longer does and the Environment key is byte for byte what
#       it was; from REFUSED_FOLDER, a name the code page cannot hold, JAVA_HOME refused.

first_use() {
  local folder=$1 refused=$2 loader out
  shift 2
  local loaders=("${@:-wine}")
  sample_jdk "$folder"
  echo "== the window, from $jdk"
  driver window "$jdk\\Quorvane.exe"

  echo "== install, and a new process after the restart"
  driver snapshot 'C:\before.txt'
  driver install "$jdk\\Quorvane.exe" "$jdk"
  local key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
  for loader in "${loaders[@]}"; do
    # The registry as a program of that kind reads it (in a 64-bit prefix, each view its own).
    out=$("$loader" reg query "$key" /v JAVA_HOME 2>/dev/null | iconv -f "$cmd_charset" -t UTF-8 |
      tr -d '\r')
    check "$loader reg: JAVA_HOME is the folder" grep -qxF "    JAVA_HOME    REG_SZ    $jdk" <<<"$out"
    out=$(after_restart 'echo ARCH=%PROCESSOR_ARCHITECTURE%& echo JAVA_HOME=%JAVA_HOME%& echo CLASSPATH=%CLASSPATH%& echo PATH=%PATH%& java -version' "$loader")
    echo "$out" | sed 's/^/    /'
    # wine64 starts the 64-bit cmd; wine the 32-bit one, under WoW64 in a 64-bit prefix.
    local arch=x86
    [ "$loader" = wine64 ] && arch=AMD64
    check "$loader cmd: a process of the $arch architecture" grep -qxF "ARCH=$arch" <<<"$out"
    check "$loader cmd: JAVA_HOME in a new process" grep -qxF "JAVA_HOME=$jdk" <<<"$out"
    check "$loader cmd: CLASSPATH expanded" \
      grep -qxF "CLASSPATH=.;$jdk\\lib;$jdk\\lib\\tools.jar" <<<"$out"
    check "$loader cmd: Path holds the JDK's bin folders" \
      grep -qF ";$jdk\\bin;$jdk\\jre\\bin" <<<"$out"
    check "$loader cmd: java runs from the Path" \
      grep -qxF "QUORVANE-PROBE $jdk\\bin\\java.exe" <<<"$out"
  done

  echo "== uninstall, and a new process after the restart"
  driver uninstall "$jdk\\Quorvane.exe"
  for loader in "${loaders[@]}"; do
    out=$(after_restart 'echo JAVA_HOME=%JAVA_HOME%& java -version' "$loader")
    echo "$out" | sed 's/^/    /'
    check "$loader cmd: JAVA_HOME gone in a new process" grep -qxF "JAVA_HOME=%JAVA_HOME%" <<<"$out"
    check "$loader cmd: java no longer found" bash -c '! grep -q QUORVANE-PROBE <<<"$1"' _ "$out"
  done
  driver compare 'C:\before.txt'

  echo "== a JDK folder the code page cannot name: $refused"
  local unix=$(unix_path "$refused")
  mkdir -p "$unix"
  cp "$build/Quorvane.exe" "$unix/"
  driver install-refused "$refused\\Quorvane.exe"
  driver compare 'C:\before.txt'
}
