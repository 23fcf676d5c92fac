#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 with a certificate nobody trusts (made afresh with openssl, for
127.0.0.1), for the tests that show the client never talks to an unverified server.

  tls_server.py DIR     prints its port on the first line of stdout; ends when stdin closes

Each connection leaves DIR/handshake-N: "refused" when the TLS handshake failed, "done" when
it succeeded; a request that then arrives is written to DIR/request-N and answered with 200.
"""

import os
import socket
import ssl
import subprocess
import sys
import threading

DIR = sys.argv[1]


def make_certificate():
    key, cert = os.path.join(DIR, "key.pem"), os.path.join(DIR, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def write(name, data):
    path = os.path.join(DIR, name)
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.rename(path + ".part", path)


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
            write(f"request-{number}", request)
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


def main():
    key, cert = make_certificate()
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
