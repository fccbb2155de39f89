#!/usr/bin/env python3
"""The HTTPS server of the online-services tests, on 127.0.0.1 only.

usage: https_test_server.py FOLDER
FOLDER holds cert.pem and key.pem; the server writes its port to FOLDER/port and appends one JSON
line per request (path, headers, body) to FOLDER/requests.jsonl. Paths:
  /reply/NAME          the bytes of FOLDER/NAME, status from FOLDER/NAME.status (default 200)
  /redirect-same/NAME  302 to /reply/NAME on this host
  /redirect-other/NAME 302 to /reply/NAME on "localhost" (another host name, same server)
  /big                 a 10 MB body
  /silent              never answers
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

folder = sys.argv[1]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("latin-1")
        with lock:
            with open(os.path.join(folder, "requests.jsonl"), "a") as f:
                f.write(json.dumps({"path": self.path, "headers": dict(self.headers), "body": body}) + "\n")
        port = self.server.server_address[1]
        parts = self.path.split("?")[0].strip("/").split("/")
        if parts[0] == "reply":
            name = os.path.join(folder, parts[1])
            data = open(name, "rb").read() if os.path.exists(name) else b""
            status = int(open(name + ".status").read()) if os.path.exists(name + ".status") else 200
            self.answer(status, data)
        elif parts[0] in ("redirect-same", "redirect-other"):
            host = "127.0.0.1" if parts[0] == "redirect-same" else "localhost"
            self.send_response(302)
            self.send_header("Location", "https://%s:%d/reply/%s" % (host, port, parts[1]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif parts[0] == "big":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * 1024 * 1024))
            self.end_headers()
            chunk = b"x" * 65536
            try:
                for _ in range(160):
                    self.wfile.write(chunk)
            except OSError:
                pass
        elif parts[0] == "silent":
            time.sleep(120)
        else:
            self.answer(404, b"no such page")

    def answer(self, status, data):
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
