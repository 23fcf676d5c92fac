#!/usr/bin/env python3
"""Stand-in plugin service for tests and the demo (Python 3 standard library only).

Listens on 127.0.0.1 and answers the program's signed calls under /apply:

  /apply/sort?text=T&signKey=K     the text that gets hashed (rule below)
  /apply/getEPlugin                catalogue (appid, appkey, sign) or one server's plugins
                                   (appid, appkey, serverKey, sign)
  /apply/getVipInfo                membership (appid, appkey, sign)
  /apply/installPlugin             pluginId, serverKey, userId, sign -> plain text
  /apply/unInstallPlugin           pluginId, serverKey, sign -> plain text

Rule of /sort: the sign text is cut into its pairs at each "ysq", the pairs are sorted by their
UTF-8 bytes and joined with "&", then "&signKey=" and the key follow; the answer is that text
as UTF-8 (text/plain). A signKey other than the service's own is answered with status 403 and
the body "signKey error", so a sign made from it is refused later.

A call's sign is checked by rebuilding the call's sign text from the values it received,
applying the /sort rule, taking the MD5 digest in upper-case hexadecimal and rearranging it
with the same 24-piece arrangement as the client. Refusals: the JSON calls answer
{"code": 403, "msg": "签名错误"}, install and uninstall the plain text "sign error".

Answers of install and uninstall: "0000" done, "0001" nothing to do (already installed,
or not installed), "1002" unknown plugin id, "1003" unknown server key. A server's list holds
each plugin the account has for that server: an uninstall leaves the plugin on it with "enable"
"否", an install sets "是" again (a plugin not yet on the list is added at its end).

Test hooks (not part of the real service):
  GET  /_test/requests   every request received so far, as a JSON array
  POST /_test/faults     JSON object {endpoint: fault}; endpoint is "sort", "getEPlugin",
                         "getVipInfo", "installPlugin", "unInstallPlugin" or "*"; a fault may
                         hold "status", "body" (raw text), "json" (whole answer), "code"
                         (replaces the answer's "code"), "delay" (seconds), "redirect" (a
                         path; the original query is kept when it has none), "cut" (bytes of
                         the body sent before the connection is closed), "content_type",
                         "hold" (true: the answer waits until /_test/release, at most 60 s) and
                         "count" (requests it applies to; unlimited when absent)
  POST /_test/release    lets every held answer go
  POST /_test/data       replaces "accounts", "catalogue" and/or "servers"
  POST /_test/reset      clears the record and the faults and reloads the sample data

--latency SECONDS delays every answer under /apply by that much (a distant service, for
benchmarks); the test hooks answer at once.
"""

import argparse
import copy
import hashlib
import http.server
import json
import os
import sys
import threading
import urllib.parse

DEFAULT_KEY = "408197"
DEFAULT_ARRANGEMENT = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"
DATA_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugin_service_data.json")


def sort_answer(sign_text, key):
    pairs = sign_text.split("ysq")
    pairs.sort(key=lambda p: p.encode("utf-8", "surrogateescape"))
    return ("&".join(pairs) + "&signKey=" + key).encode("utf-8", "surrogateescape")


def parse_arrangement(text):
    pieces = [int(p) for p in text.split()]
    if len(pieces) != 24 or any(p < 1 or p > 16 for p in pieces):
        raise ValueError("arrangement must be 24 numbers from 1 to 16")
    return pieces


def permute(digest, arrangement):
    return "".join(digest[2 * (p - 1):2 * p] for p in arrangement)


def make_sign(sign_text, key, arrangement):
    digest = hashlib.md5(sort_answer(sign_text, key)).hexdigest().upper()
    return permute(digest, arrangement)


def parse_query(query):
    """Pairs in their order; values percent-decoded as UTF-8 (bytes kept as they are)."""
    pairs = []
    if not query:
        return pairs
    for part in query.split("&"):
        key, _, value = part.partition("=")
        decode = lambda s: urllib.parse.unquote_to_bytes(s).decode("utf-8", "surrogateescape")
        pairs.append((decode(key), decode(value)))
    return pairs


def printable(text):
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


class ServiceState:
    def __init__(self, key, arrangement, data_file, latency=0.0):
        self.latency = latency
        self.key = key
        self.arrangement = arrangement
        self.data_file = data_file
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.reset()

    def reset(self):
        with open(self.data_file, encoding="utf-8") as f:
            data = json.load(f)
        self.accounts = data["accounts"]
        self.catalogue = data["catalogue"]
        self.servers = data["servers"]
        self.requests = []
        self.faults = {}
        self.held = []  # one event per answer that waits for /_test/release

    def take_fault(self, endpoint):
        for name in (endpoint, "*"):
            fault = self.faults.get(name)
            if fault is None:
                continue
            if "count" in fault:
                fault["count"] -= 1
                if fault["count"] <= 0:
                    del self.faults[name]
            return copy.deepcopy(fault)
        return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PluginService/1.0"

    def log_message(self, format, *args):  # the record below is the log
        pass

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        if path.startswith("/_test/"):
            return self.test_hook(path, body)
        self.answer_call(path, query, body)

    # ---- the service ---------------------------------------------------------------------

    def answer_call(self, path, query, body):
        params = parse_query(query)
        values = {}
        for k, v in params:
            values.setdefault(k, v)
        endpoint = path[len("/apply/"):] if path.startswith("/apply/") else ""
        record = {
            "method": self.command,
            "path": path,
            "endpoint": endpoint,
            "query": query,
            "params": [[printable(k), printable(v)] for k, v in params],
            "body_length": len(body),
            "sign_ok": None,
        }
        release = None
        with self.state.lock:
            status, content_type, answer = self.service_answer(endpoint, values, record)
            self.state.requests.append(record)
            fault = self.state.take_fault(endpoint)
            # Held from the moment it is on the record, so a test that sees it there knows its
            # answer has not gone out yet.
            if fault and fault.get("hold"):
                release = threading.Event()
                self.state.held.append(release)
        if release is not None:
            release.wait(60)
            if self.state.stopping.is_set():
                return
        if self.state.latency > 0 and self.state.stopping.wait(self.state.latency):
            return
        self.send_answer(status, content_type, answer, fault, query)

    def service_answer(self, endpoint, v, record):
        st = self.state
        if endpoint == "sort":
            if v.get("signKey") != st.key:
                return 403, "text/plain", b"signKey error"
            return 200, "text/plain; charset=utf-8", sort_answer(v.get("text", ""), st.key)

        sign_texts = {
            "getVipInfo": lambda: "appid=" + v.get("appid", "") + "ysqappkey=" + v.get("appkey", ""),
            "getEPlugin": lambda: "appid=" + v.get("appid", "") + "ysqappkey=" + v.get("appkey", "")
            + ("ysqserverKey=" + v["serverKey"] if "serverKey" in v else ""),
            "installPlugin": lambda: "pluginId=" + v.get("pluginId", "") + "ysqserverKey=" + v.get("serverKey", ""),
            "unInstallPlugin": lambda: "pluginId=" + v.get("pluginId", "") + "ysqserverKey=" + v.get("serverKey", ""),
        }
        if endpoint not in sign_texts:
            return 404, "text/html", b"<html><body><h1>404 Not Found</h1></body></html>"
        sign_ok = make_sign(sign_texts[endpoint](), st.key, st.arrangement) == v.get("sign")
        record["sign_ok"] = sign_ok
        plain = endpoint in ("installPlugin", "unInstallPlugin")
        if not sign_ok:
            if plain:
                return 200, "text/plain", b"sign error"
            return 200, "application/json", {"code": 403, "msg": "签名错误"}
        if plain:
            return 200, "text/plain", self.change_server(endpoint, v).encode()

        account = st.accounts.get(v.get("appid", ""))
        if account is None or account.get("appkey") != v.get("appkey"):
            return 200, "application/json", {"code": 401, "msg": "账户无效"}
        if endpoint == "getVipInfo":
            return 200, "application/json", {
                "code": 0, "msg": "ok",
                "data": [{"isexpire": account["isexpire"], "end_time": account["end_time"]}]}
        if "serverKey" not in v:
            return 200, "application/json", {"code": 200, "msg": "ok", "PluginList": st.catalogue}
        server = st.servers.get(v["serverKey"])
        if server is None:
            return 200, "application/json", {"code": 404, "msg": "服务器不存在"}
        by_id = {str(p.get("id")): p for p in st.catalogue}
        plugins = []
        for entry in server:
            plugin = dict(by_id.get(str(entry["id"]), {"id": entry["id"]}))
            plugin["enable"] = entry.get("enable", "是")
            plugins.append(plugin)
        return 200, "application/json", {"code": 200, "msg": "ok", "PluginList": plugins}

    def change_server(self, endpoint, v):
        st = self.state
        server = st.servers.get(v.get("serverKey", ""))
        if server is None:
            return "1003"
        plugin_id = v.get("pluginId", "")
        if plugin_id not in {str(p.get("id")) for p in st.catalogue}:
            return "1002"
        # A server's list holds every plugin the account has for it: an uninstall keeps the
        # plugin there with "enable" "否", so it can be installed again from the same list.
        present = [e for e in server if str(e["id"]) == plugin_id]
        enabled = [e for e in present if e.get("enable", "是") == "是"]
        if endpoint == "installPlugin":
            if enabled:
                return "0001"
            if present:
                present[0]["enable"] = "是"
            else:
                server.append({"id": plugin_id, "enable": "是"})
            return "0000"
        if not enabled:
            return "0001"
        for entry in enabled:
            entry["enable"] = "否"
        return "0000"

    # ---- sending, with faults --------------------------------------------------------------

    def send_answer(self, status, content_type, answer, fault, query):
        fault = fault or {}
        if isinstance(answer, dict):
            if "json" in fault:
                answer = fault["json"]
            elif "code" in fault:
                answer = dict(answer)
                answer["code"] = fault["code"]
            answer = json.dumps(answer, ensure_ascii=False).encode("utf-8")
            content_type = "application/json; charset=utf-8"
        if "body" in fault:
            answer = fault["body"].encode("utf-8")
        status = fault.get("status", status)
        content_type = fault.get("content_type", content_type)
        if "delay" in fault and self.state.stopping.wait(float(fault["delay"])):
            return
        try:
            if "redirect" in fault:
                target = fault["redirect"]
                if "?" not in target and query:
                    target += "?" + query
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(answer)))
            if "cut" in fault:
                self.send_header("Connection", "close")
            self.end_headers()
            if self.command == "HEAD":
                return
            if "cut" in fault:
                self.wfile.write(answer[:int(fault["cut"])])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(answer)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    # ---- test hooks ------------------------------------------------------------------------

    def test_hook(self, path, body):
        st = self.state
        status, answer = 200, {"ok": True}
        with st.lock:
            try:
                if path == "/_test/requests":
                    answer = st.requests
                elif path == "/_test/faults":
                    st.faults.update(json.loads(body or b"{}"))
                elif path == "/_test/data":
                    data = json.loads(body or b"{}")
                    for name in ("accounts", "catalogue", "servers"):
                        if name in data:
                            setattr(st, name, data[name])
                elif path == "/_test/release":
                    for release in st.held:
                        release.set()
                    st.held = []
                elif path == "/_test/reset":
                    for release in st.held:
                        release.set()
                    st.reset()
                else:
                    status, answer = 404, {"ok": False}
            except (ValueError, KeyError) as e:
                status, answer = 400, {"ok": False, "error": str(e)}
            payload = json.dumps(answer, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # socketserver's default backlog of 5 makes connections beyond it wait for a SYN retry (a
    # second) when many clients call at once, as the command line's batches do.
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser(description="Stand-in plugin service on 127.0.0.1")
    parser.add_argument("--port", type=int, default=8765, help="0 picks a free port")
    parser.add_argument("--port-file", help="the chosen port is written here once listening")
    parser.add_argument("--signing-key", default=DEFAULT_KEY)
    parser.add_argument("--arrangement", default=DEFAULT_ARRANGEMENT)
    parser.add_argument("--data", default=DATA_FILE, help="sample accounts, catalogue and servers")
    parser.add_argument("--latency", type=float, default=0.0, help="seconds added before every answer")
    parser.add_argument("--until-input-ends", action="store_true",
                        help="stop when stdin ends (how a test that started it stops it on any system)")
    args = parser.parse_args()

    state = ServiceState(args.signing_key, parse_arrangement(args.arrangement), args.data, args.latency)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = state
    port = server.server_address[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as f:
            f.write(f"{port}\n")
        os.replace(temporary, args.port_file)
    print(f"plugin service on http://127.0.0.1:{port}/apply", flush=True)
    if args.until_input_ends:
        def stop_at_end_of_input():
            sys.stdin.buffer.read()
            server.shutdown()
        threading.Thread(target=stop_at_end_of_input, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        state.stopping.set()
        for release in state.held:
            release.set()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
