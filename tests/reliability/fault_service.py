#!/usr/bin/env python3
"""A plugin service that misbehaves on purpose, for the reliability tests.

The first path segment names the misbehaviour, so one server serves every case: a client whose
base URL is http://127.0.0.1:PORT/<fault> asks /<fault>/sort, /<fault>/getEPlugin, ...
/sort always answers a plain text (the client hashes whatever it gets); the other calls answer:

  reset       a Content-Length of 100000, 2000 bytes of a JSON answer, then a TCP reset
  huge        a valid catalogue answer of 100 MB (one plugin, a 100 MB padding member)
  badutf8     catalogue and membership answers whose strings hold bytes that are not UTF-8
  stall       nothing at all for 30 seconds
  wrongtypes  "code" an object, "PluginList" a string, "isexpire" an array
  short       a whole catalogue answer under a Content-Length 100 bytes longer, then a close
  unended     a whole catalogue answer as one chunk, then a close without the last chunk
  endless     a valid catalogue answer of 300 MB without a length, ended by the close
  trickle     a whole catalogue answer of 250 bytes, one byte every tenth of a second

Prints the port on the first line of stdout, then serves until killed.
"""

import http.server
import socket
import struct
import sys
import time

HUGE_BYTES = 100 * 1024 * 1024
ENDLESS_BYTES = 300 * 1024 * 1024
SMALL_CATALOGUE = b'{"code":"200","PluginList":[{"id":"7","pluginName":"Cut","price":"0"}]}'
TRICKLED_CATALOGUE = SMALL_CATALOGUE[:-1] + b',"pad":"' + b"x" * (250 - len(SMALL_CATALOGUE) - 9) + b'"}'
CHUNK = 1024 * 1024

CATALOGUE_START = b'{"code":"200","PluginList":[{"id":"7","pluginName":"Huge","price":"0"}],"pad":"'
CATALOGUE_END = b'"}'


def bad_utf8_answer(endpoint):
    if endpoint == "getVipInfo":
        return b'{"code":"0","data":[{"isexpire":"\xe5\x90\xa6","end_time":"2025-01-31T08:\xff\xfe:00"}]}'
    return (b'{"code":"200","PluginList":[{"id":"1","pluginName":"A\xff\xc0\x80B","price":"0"},'
            b'{"id":"2\xed\xa0\x80","pluginName":"\xe4\xb8","price":"\xfe5"}]}')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.answer()

    def send_head(self, length=None, chunked=False):
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        if length is not None:
            self.send_header("Content-Length", str(length))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        if length is None and not chunked:
            self.send_header("Connection", "close")
        self.end_headers()

    def send_padded_catalogue(self, total):
        padding = total - len(CATALOGUE_START) - len(CATALOGUE_END)
        self.wfile.write(CATALOGUE_START)
        block = b"x" * CHUNK
        while padding > 0:
            piece = block[:min(CHUNK, padding)]
            self.wfile.write(piece)
            padding -= len(piece)
        self.wfile.write(CATALOGUE_END)

    def send_whole(self, body):
        self.send_head(len(body))
        self.wfile.write(body)

    def answer(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        fault, endpoint = parts[0], parts[-1]
        if endpoint == "sort":
            return self.send_whole(b"sorted-text")
        if fault == "reset":
            self.send_head(100000)
            self.wfile.write(b'{"code":"200","PluginList":[' + b" " * 2000)
            self.wfile.flush()
            # SO_LINGER with a zero timeout turns the close into a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif fault == "huge":
            self.send_head(HUGE_BYTES)
            self.send_padded_catalogue(HUGE_BYTES)
        elif fault == "endless":
            self.send_head()
            self.send_padded_catalogue(ENDLESS_BYTES)
            self.close_connection = True
        elif fault == "short":
            self.send_head(len(SMALL_CATALOGUE) + 100)
            self.wfile.write(SMALL_CATALOGUE)
            self.close_connection = True
        elif fault == "unended":
            self.send_head(chunked=True)
            self.wfile.write(b"%x\r\n%s\r\n" % (len(SMALL_CATALOGUE), SMALL_CATALOGUE))
            self.close_connection = True
        elif fault == "trickle":
            self.send_head(len(TRICKLED_CATALOGUE))
            try:
                for i in range(len(TRICKLED_CATALOGUE)):
                    time.sleep(0.1)
                    self.wfile.write(TRICKLED_CATALOGUE[i:i + 1])
            except OSError:
                self.close_connection = True
        elif fault == "badutf8":
            self.send_whole(bad_utf8_answer(endpoint))
        elif fault == "stall":
            time.sleep(30)
            self.close_connection = True
        elif fault == "wrongtypes":
            if endpoint == "getVipInfo":
                self.send_whole(b'{"code":"0","data":[{"isexpire":["\xe5\x90\xa6"],"end_time":{"t":1}}]}')
            else:
                self.send_whole(b'{"code":{"v":"200"},"PluginList":"not a list"}')
        else:
            self.send_error(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
