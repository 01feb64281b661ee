# shellcheck shell=bash
# Sourced by check_release.sh. Keys made for one run of the check and thrown away with it: a
# signed release is checked without any real publisher's certificate, and nothing secret is
# ever in the sources.
#
#   make_throwaway_keys DIR PASSWORD
#       in DIR: ca.pem, a CA of its own; publisher.p12, a code-signing certificate signed by
#       that CA, with its key and the CA, under PASSWORD (also in password.txt); tsa.pem and
#       tsa.key, a time-stamping certificate of the same CA, and tsa.cnf for `openssl ts`.
#       All valid for two days from now.
make_throwaway_keys() {
  local dir=$1 password=$2
  mkdir -p "$dir"
  (
    set -e
    cd "$dir"
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
      -subj "/CN=Quorvane Throwaway Test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    certify() {  # certify <name> <subject> <extended key usage>: a key and the CA's certificate of it
      openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
      printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
        "$3" >"$1.ext"
      openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -out "$1.pem" -extfile "$1.ext"
    }
    certify publisher "/CN=Quorvane Throwaway Publisher" codeSigning
    certify tsa "/CN=Quorvane Throwaway Time Stamps" critical,timeStamping
    printf '%s\n' "$password" >password.txt
    openssl pkcs12 -export -inkey publisher.key -in publisher.pem -certfile ca.pem \
      -out publisher.p12 -passout file:password.txt
    echo 01 >tsa.serial
    cat >tsa.cnf <<CNF
[tsa]
default_tsa = throwaway
[throwaway]
serial = $dir/tsa.serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
  ) >"$dir/make.log" 2>&1
}
