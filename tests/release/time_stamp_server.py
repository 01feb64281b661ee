"""A time-stamping server (RFC 3161 over HTTP) for the release check: each request is answered
by `openssl ts -reply` with the throwaway keys of make_throwaway_keys. Prints the port it
listens on (on 127.0.0.1), then serves until it is ended. With --silent it takes every
connection and never answers, as a server that hangs does.
Usage: python3 time_stamp_server.py KEYS_DIR | --silent"""
import http.server
import socket
import subprocess
import sys

keys = sys.argv[1]
if keys == "--silent":
    listener = socket.create_server(("127.0.0.1", 0))
    print(listener.getsockname()[1], flush=True)
    held = []  # open, so that the client waits rather than sees the connection closed
    while True:
        held.append(listener.accept()[0])


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        reply = subprocess.run(
            ["openssl", "ts", "-reply", "-config", f"{keys}/tsa.cnf", "-queryfile", "/dev/stdin",
             "-inkey", f"{keys}/tsa.key", "-signer", f"{keys}/tsa.pem", "-chain",
             f"{keys}/ca.pem", "-out", "/dev/stdout"],
            input=query, capture_output=True)
        self.send_response(200 if reply.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
