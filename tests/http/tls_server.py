#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the tests of certificate and host-name checking.

  tls_server.py DIR [CERTIFICATE [LOCATION]]

CERTIFICATE names what the server presents, each made afresh with openssl in DIR:
  untrusted   (the default) for 127.0.0.1, signed by itself
  trusted     for 127.0.0.1, signed by the authority in DIR/ca.pem
  other-name  for other.example, signed by the same authority

Prints its port on the first line of stdout; ends when stdin closes. Each connection leaves
DIR/handshake-N: "refused" when the TLS handshake failed, "done" when it succeeded; a request
that then arrives is written to DIR/request-N and answered with 200 and "ok", or with a 302 to
LOCATION when one is given.
"""

import os
import socket
import ssl
import subprocess
import sys
import threading

DIR = sys.argv[1]
CERTIFICATE = sys.argv[2] if len(sys.argv) > 2 else "untrusted"
LOCATION = sys.argv[3] if len(sys.argv) > 3 else None


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def path(name):
    return os.path.join(DIR, name)


def new_key(name):
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path(name))


def make_authority():
    new_key("ca-key.pem")
    openssl("req", "-x509", "-new", "-key", path("ca-key.pem"), "-days", "2", "-subj", "/CN=Test Authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            "-out", path("ca.pem"))


def make_signed(name, subject_name):
    """A certificate for subject_name signed by the authority."""
    new_key(name + "-key.pem")
    openssl("req", "-new", "-key", path(name + "-key.pem"), "-subj", "/CN=" + subject_name.split(":")[1],
            "-out", path(name + ".csr"))
    with open(path(name + ".ext"), "w") as ext:
        ext.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % subject_name)
    openssl("x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca-key.pem"),
            "-CAcreateserial", "-days", "2", "-extfile", path(name + ".ext"), "-out", path(name + ".pem"))
    return path(name + ".pem"), path(name + "-key.pem")


def make_self_signed(name):
    new_key(name + "-key.pem")
    openssl("req", "-x509", "-new", "-key", path(name + "-key.pem"), "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-out", path(name + ".pem"))
    return path(name + ".pem"), path(name + "-key.pem")


def make_certificate():
    make_authority()
    if CERTIFICATE == "trusted":
        return make_signed("trusted", "IP:127.0.0.1")
    if CERTIFICATE == "other-name":
        return make_signed("other-name", "DNS:other.example")
    return make_self_signed("untrusted")


def write(name, data):
    with open(path(name) + ".part", "wb") as f:
        f.write(data)
    os.rename(path(name) + ".part", path(name))


def answer():
    if LOCATION:
        return ("HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved"
                % LOCATION).encode()
    return b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"


def serve(context, listener):
    number = 0
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        number += 1
        try:
            tls = context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            write(f"handshake-{number}", b"refused")
            conn.close()
            continue
        write(f"handshake-{number}", b"done")
        try:
            tls.settimeout(5)
            request = tls.recv(65536)
            if request:
                write(f"request-{number}", request)
                tls.sendall(answer())
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


def main():
    cert, key = make_certificate()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    threading.Thread(target=serve, args=(context, listener), daemon=True).start()
    sys.stdin.read()
    listener.close()


if __name__ == "__main__":
    main()
