# shellcheck shell=bash
# Sourced by check_release.sh. Keys made for one run of the check and thrown away with it: a
# signed release is checked without any real publisher's certificate, and nothing secret is
# ever in the sources.
#
#   make_throwaway_keys DIR PASSWORD
#       in DIR: ca.pem, a CA of its own; publisher.p12, a code-signing certificate signed by
#       that CA, with its key and the CA, under PASSWORD (also in password.txt); tsa.pem and
#       tsa.key, a time-stamping certificate of the same CA, and tsa.cnf for `openssl ts`.
#       All valid for two days from now. Then, each a PKCS#12 file like publisher.p12 under the
#       same password, the certificates a release must refuse: expired.p12 (valid in 2020
#       only), early.p12 (valid from tomorrow), server.p12 (for TLS servers, not for code) and
#       stranger.p12 (signed by another CA, other-ca.pem, which it holds).
make_throwaway_keys() {
  local dir=$1 password=$2
  mkdir -p "$dir"
  (
    set -e
    cd "$dir"
    umask 077
    now=$(date -u +%Y%m%d%H%M%SZ)
    tomorrow=$(date -u -d '+1 day' +%Y%m%d%H%M%SZ)
    in_two_days=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
    printf '%s\n' "$password" >password.txt
    # `openssl ca` rather than `openssl x509 -req`: OpenSSL 3.0 sets no start date of one's
    # choosing any other way.
    authority() {  # authority <name> <subject>: a CA and what `openssl ca` keeps for it
      openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
        -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
      mkdir "$1.issued"
      : >"$1.index"
      cat >"$1.cnf" <<CNF
[ca]
default_ca = it
[it]
database = $1.index
new_certs_dir = $1.issued
certificate = $1.pem
private_key = $1.key
rand_serial = yes
default_md = sha256
policy = any_name
unique_subject = no
[any_name]
commonName = supplied
CNF
    }
    # certify <name> <subject> <extended key usage> <CA> <from> <until>: a key and the CA's
    # certificate of it, valid from <from> until <until> (YYYYMMDDHHMMSSZ)
    certify() {
      openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
      printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
        "$3" >"$1.ext"
      openssl ca -batch -notext -config "$4.cnf" -in "$1.csr" -out "$1.pem" -extfile "$1.ext" \
        -startdate "$5" -enddate "$6"
    }
    bundle() {  # bundle <name> <CA>: <name>.p12, the certificate, its key and its CA
      openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile "$2.pem" \
        -out "$1.p12" -passout file:password.txt
    }
    authority ca "/CN=Quorvane Throwaway Test CA"
    certify publisher "/CN=Quorvane Throwaway Publisher" codeSigning ca "$now" "$in_two_days"
    bundle publisher ca
    certify tsa "/CN=Quorvane Throwaway Time Stamps" critical,timeStamping ca "$now" "$in_two_days"
    certify expired "/CN=Quorvane Expired Publisher" codeSigning ca 20200101000000Z 20210101000000Z
    bundle expired ca
    certify early "/CN=Quorvane Early Publisher" codeSigning ca "$tomorrow" "$in_two_days"
    bundle early ca
    certify server "/CN=Quorvane Server" serverAuth ca "$now" "$in_two_days"
    bundle server ca
    authority other-ca "/CN=Quorvane Throwaway Other CA"
    certify stranger "/CN=Quorvane Stranger Publisher" codeSigning other-ca "$now" "$in_two_days"
    bundle stranger other-ca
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
