#!/usr/bin/env bash
# Regenerates the TLS test material in this folder (openssl CLI only):
#   ca.crt                 test CA (self-signed), trusted by the HTTPS client tests
#   server.crt/server.key  certificate for localhost and 127.0.0.1 signed by the CA; the key is
#                          PKCS#8 encrypted (AES-256-CBC) with the password in key-password.txt
#   untrusted.crt/.key     a self-signed pair no test trusts, key encrypted with the same password
# Everything is valid for 10 years. The CA key is thrown away: rerun the script to re-issue.
set -euo pipefail
cd "$(dirname "$0")"
days=3650
pass=key-password.txt
[[ -s $pass ]] || printf 'senha-de-teste-123' >"$pass"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days $days \
  -subj "/CN=Revivari Zirizavu Test CA" -keyout "$work/ca.key" -out ca.crt \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc \
  -pass "file:$pass" -out server.key
openssl req -new -key server.key -passin "file:$pass" -subj "/CN=localhost" -out "$work/server.csr"
cat >"$work/server.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
EXT
openssl x509 -req -in "$work/server.csr" -CA ca.crt -CAkey "$work/ca.key" -CAcreateserial \
  -CAserial "$work/ca.srl" -days $days -sha256 -extfile "$work/server.ext" -out server.crt

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc \
  -pass "file:$pass" -out untrusted.key
openssl req -x509 -new -key untrusted.key -passin "file:$pass" -sha256 -days $days \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -out untrusted.crt

openssl verify -CAfile ca.crt server.crt
