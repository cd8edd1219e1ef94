"""Test support for the CI step (action.yml, templates/qel-gate/, ci-step/): the settings CTest
hands over, a running qel-sandbox, a server of release archives, and the build's archive.

Settings, from the environment: QEL_SOURCE_DIR, QEL_BUILD_DIR, QEL_VERSION, QEL_CI_TOOLS (the
folder tests/ci-configs/install-tools.sh fills) and QEL_CI_ARCHIVE (the folder the build's
release archive and its SHA256SUMS were packed into; see tests/ci-step/pack-archive.sh).

Every server listens on 127.0.0.1 on a port chosen at run time and stops by itself: a sandbox
at the end of its lifetime, an archive server with the test's process.
"""
import http.server
import os
import select
import ssl
import subprocess
import sys
import threading
import urllib.parse

SOURCE_DIR = os.environ.get("QEL_SOURCE_DIR", "")
BUILD_DIR = os.environ.get("QEL_BUILD_DIR", "")
VERSION = os.environ.get("QEL_VERSION", "")
TOOLS_DIR = os.environ.get("QEL_CI_TOOLS", "")
ARCHIVE_DIR = os.environ.get("QEL_CI_ARCHIVE", "")

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


def need_settings(*names):
    missing = [n for n in names if not os.environ.get(n)]
    if missing:
        sys.exit(f"set {', '.join(missing)} (ctest sets them)")


def archive():
    """(name, bytes, sums line) of the build's release archive; the test is skipped without."""
    sums = os.path.join(ARCHIVE_DIR, "SHA256SUMS")
    if not os.path.exists(sums):
        print("skipped: no release archive of the build (its programs are not static: a "
              "sanitizer build?)")
        sys.exit(SKIP)
    with open(sums) as f:
        line = f.read().strip()
    name = line.split()[1].lstrip("*")
    with open(os.path.join(ARCHIVE_DIR, name), "rb") as f:
        return name, f.read(), line


class Sandbox:
    """qel-sandbox on a free port, its runs ended by the first look; .url is its endpoint."""

    def __init__(self, catalog=None, log=None, lifetime=300):
        argv = [os.path.join(BUILD_DIR, "sandbox", "qel-sandbox"), "--port", "0",
                "--lifetime", str(lifetime), "--run-seconds", "0"]
        if catalog:
            argv += ["--catalog", catalog]
        if log:
            argv += ["--log", log]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 30)
        self.url = self.process.stdout.readline().strip() if ready else ""
        if not self.url:
            self.stop()
            raise RuntimeError(f"the sandbox did not start: {self.process.stderr.read()}")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class ArchiveServer:
    """Serves release archives by file name, whatever the folder asked for, over HTTP (or HTTPS
    with `tls`, a (certificate, key) pair). Also a proxy: a request for an absolute URL is
    answered from its path. .requests lists (path, whether it came through as a proxy's)."""

    def __init__(self, files, tls=None):
        self.files = dict(files)
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                proxied = "://" in self.path
                path = urllib.parse.urlsplit(self.path).path if proxied else self.path
                server.requests.append((path, proxied))
                body = server.files.get(os.path.basename(path))
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/gzip")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        scheme = "http"
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            scheme = "https"
        self.origin = f"{scheme}://127.0.0.1:{self.httpd.server_address[1]}"
        self.url = f"{self.origin}/releases/download/v{VERSION}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def downloads(self):
        """How many archives were asked for."""
        return sum(1 for path, _ in self.requests if path.endswith(".tar.gz"))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.httpd.shutdown()
        self.httpd.server_close()


def self_signed_certificate(folder):
    """A certificate for 127.0.0.1 that signs itself, and its key: (certificate, key)."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key

