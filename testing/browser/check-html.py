#!/usr/bin/python3
"""Checks an HTML report of qel-gate the way a reader's browser and a CI server will treat it.

  check-html.py static FILE
  check-html.py pdf FILE --expect TEXT [--expect TEXT ...] [--keep OUT.pdf]
  check-html.py dom FILE
  check-html.py csp FILE --colour '#RRGGBB' --min-pixels N [--width W] [--height H]
                [--screenshot OUT.png]
  check-html.py screenshot FILE --width W [--height H] OUT.png

Each prints nothing and exits 0 when FILE passes; otherwise it prints one line per problem on
stderr and exits 1. Bad usage, a missing FILE or a missing tool exits 2.

  static      html5lib's strict parse, and the rules of a self-contained, script-free page
  pdf         headless Chromium prints FILE; pdftotext's text holds every --expect text
  dom         the DOM Chromium builds holds no element that the file itself does not
  csp         under a strict Content-Security-Policy, at least N pixels of the colour show
  screenshot  a picture of FILE at a width, for a person to look at

The browser is $QEL_CHROMIUM, else `chromium` on PATH. Each browser run gets a fresh profile,
no network but 127.0.0.1, and 60 seconds; then its process group is killed.
Run it with /usr/bin/python3: a python3 found first on PATH may lack Debian's modules.
"""
import argparse
import collections
import contextlib
import functools
import http.server
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.parse
import urllib.request

try:
    import html5lib
    import html5lib.constants
    import html5lib.html5parser
except ImportError:  # reported by the subcommands that need it
    html5lib = None
try:
    from PIL import Image, ImageChops
except ImportError:
    Image = ImageChops = None

HTML_NS = "http://www.w3.org/1999/xhtml"
SVG_NS = "http://www.w3.org/2000/svg"
ATTRIBUTE_PREFIXES = {
    "http://www.w3.org/1999/xlink": "xlink:",
    "http://www.w3.org/XML/1998/namespace": "xml:",
    "http://www.w3.org/2000/xmlns/": "xmlns:",
}

# Attributes whose value is a URL: only an empty value or a same-document fragment may stay.
URL_ATTRIBUTES = {"href", "src", "srcset", "action", "formaction", "xlink:href", "poster", "data",
                  "background", "cite"}
# Elements that load or embed something, or send the reader elsewhere, whatever their attributes.
FORBIDDEN_ELEMENTS = {"link", "iframe", "object", "embed", "img", "base"}
URL_FUNCTION = re.compile(r"url\(", re.IGNORECASE)
FRAGMENT_URL_FUNCTION = re.compile(r"""url\(\s*["']?\s*#""", re.IGNORECASE)
IMPORT_RULE = re.compile(r"@import", re.IGNORECASE)

# The policy a CI server may put on every artifact it serves: no script, no plugin, no form, and
# nothing loaded but images and style sheets from the server itself; inline <style> is blocked
# too, so what a chart must show has to live in SVG presentation attributes.
CSP = "sandbox; default-src 'none'; img-src 'self'; style-src 'self';"

BROWSER_TIMEOUT = 60  # seconds for one browser run
TOOL_TIMEOUT = 60  # seconds for pdftotext
COLOUR_TOLERANCE = 8  # per channel, for counting pixels of a colour
CSP_HEIGHT = 4000  # default window height of `csp`
SCREENSHOT_HEIGHT = 3000  # default window height of `screenshot`
SCREENSHOT_MARGIN = 16  # rows of background kept below the page's content

BROWSER_FLAGS = [
    "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic", "--no-pdf-header-footer",
    # No network: every host name fails to resolve, except the address `csp` serves on; and no
    # proxy, whatever the environment says.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--no-proxy-server",
]
# Lines Chromium writes on stderr in a container without D-Bus, or that Debian's launcher
# writes; harmless, and shown only when a run fails, and then counted rather than shown.
NOISE = re.compile(r"dbus|D-Bus|/usr/bin/chromium: \d+: \[")


class UsageError(Exception):
    """Bad usage, a missing file or a missing tool: exit status 2."""


class Problems:
    """Collects one line per problem, each naming the file checked."""

    def __init__(self, name):
        self.name = name
        self.lines = []

    def add(self, message):
        self.lines.append(f"{self.name}: {message}")

    def extend(self, messages):
        for m in messages:
            self.add(m)

    def exit_status(self):
        for line in self.lines:
            print(line, file=sys.stderr)
        return 1 if self.lines else 0


# ---------------------------------------------------------------------------------------------
# Reading FILE with html5lib


def need_html5lib():
    if html5lib is None:
        raise UsageError("python3-html5lib is missing: apt-get install python3-html5lib")


def need_pil():
    if Image is None:
        raise UsageError("python3-pil is missing: apt-get install python3-pil")


def read_file(path):
    try:
        return pathlib.Path(path).read_bytes()
    except OSError as e:
        raise UsageError(f"{path}: cannot read: {e.strerror}") from None


def split_tag(tag):
    """("namespace", "local name") of an ElementTree tag such as "{ns}rect"."""
    if tag.startswith("{"):
        ns, local = tag[1:].split("}", 1)
        return ns, local
    return None, tag


def attribute_name(key):
    ns, local = split_tag(key)
    return ATTRIBUTE_PREFIXES.get(ns, "") + local


def elements(root):
    """Every element under root, root included; comments and the like left out."""
    return [el for el in root.iter() if isinstance(el.tag, str)]


def local_name(el):
    return split_tag(el.tag)[1]


def text_of(el):
    return "".join(el.itertext())


def shorten(value, limit=80):
    value = " ".join(value.split())
    return value if len(value) <= limit else value[:limit - 3] + "..."


def describe(el, attribute=None, value=None):
    """<tag> or <tag name="value">, for naming an element in a problem line."""
    name = local_name(el)
    if attribute is None:
        return f"<{name}>"
    return f'<{name} {attribute}="{shorten(value)}">'


def parse_error_lines(errors):
    lines = []
    for (line, col), code, datavars in errors:
        try:
            message = html5lib.constants.E.get(code, code) % (datavars or {})
        except (KeyError, TypeError, ValueError):
            message = code
        lines.append(f"line {line}, column {col}: parse error: {message} [{code}]")
    return lines


def parse_strictly(data):
    """(root element, parse error lines): html5lib's strict parse; on its first error, a lenient
    parse of the same bytes gives the tree to check further and every error to report."""
    try:
        return html5lib.HTMLParser(strict=True).parse(data), []
    except html5lib.html5parser.ParseError:
        lenient = html5lib.HTMLParser(strict=False)
        root = lenient.parse(data)
        return root, parse_error_lines(lenient.errors) or ["parse error"]


def tag_counts(root):
    """The multiset of element names, lower-case, whatever their namespace (SVG's included)."""
    return collections.Counter(local_name(el).lower() for el in elements(root))


# ---------------------------------------------------------------------------------------------
# static


def url_function_problems(text):
    """Each url(...) in text that is not a same-document fragment reference url(#id)."""
    problems = []
    for m in URL_FUNCTION.finditer(text):
        if not FRAGMENT_URL_FUNCTION.match(text, m.start()):
            end = text.find(")", m.start())
            end = len(text) if end < 0 else end + 1
            problems.append(shorten(text[m.start():end], 60))
    return problems


def static_problems(data):
    """The problem lines of the HTML in data (bytes)."""
    root, problems = parse_strictly(data)
    all_elements = elements(root)

    for el in all_elements:
        ns, name = split_tag(el.tag)
        name = name.lower()
        if name == "script":
            problems.append(f"{describe(el)} element: no script may run in the report")
        if name in FORBIDDEN_ELEMENTS:
            problems.append(f"{describe(el)} element: it loads, embeds or points to content "
                            "from outside the file")
        if name == "meta" and el.get("http-equiv", "").strip().lower() == "refresh":
            problems.append(f"{describe(el, 'http-equiv', el.get('http-equiv'))} element: the "
                            "page must not reload or send the reader elsewhere")
        if name == "style":
            css = text_of(el)
            for u in url_function_problems(css):
                problems.append(f"{describe(el)} element: {u}: URL to outside the file")
            if IMPORT_RULE.search(css):
                problems.append(f"{describe(el)} element: @import: style sheet from outside the "
                                "file")
        for key, value in el.attrib.items():
            attr = attribute_name(key)
            lower = attr.lower()
            if lower.startswith("on"):
                problems.append(f"{describe(el, attr, value)}: event handler attribute {attr}")
            if lower == "style":
                problems.append(f"{describe(el, attr, value)}: style attribute (blocked by a "
                                "strict Content-Security-Policy; use presentation attributes)")
            if lower in URL_ATTRIBUTES:
                v = value.strip()
                if v and not v.startswith("#"):
                    problems.append(f"{describe(el, attr, value)}: URL to outside the file")
            if lower != "style":  # a style attribute is a problem already
                for u in url_function_problems(value):
                    problems.append(f"{describe(el, attr, value)}: {u}: URL to outside the file")

    html = root if split_tag(root.tag) == (HTML_NS, "html") else None
    if html is None or not html.get("lang", "").strip():
        problems.append("<html> has no lang attribute, or an empty one")

    h1s = [el for el in all_elements if split_tag(el.tag) == (HTML_NS, "h1")]
    if len(h1s) != 1:
        problems.append(f"{len(h1s)} <h1> elements, not exactly one")

    svgs = [el for el in all_elements if split_tag(el.tag) == (SVG_NS, "svg")]
    for number, svg in enumerate(svgs, 1):
        which = f"<svg> number {number}"
        title = svg.find(f"{{{SVG_NS}}}title")
        label = text_of(title) if title is not None else ""
        if label.strip():
            which += f" ({shorten(label, 40)})"
        if svg.get("role", "").strip() != "img":
            problems.append(f'{which}: no role="img"')
        for part in ("title", "desc"):
            child = svg.find(f"{{{SVG_NS}}}{part}")  # direct children only
            if child is None:
                problems.append(f"{which}: no <{part}> child")
            elif not text_of(child).strip():
                problems.append(f"{which}: empty <{part}>")
    return problems


def cmd_static(args):
    need_html5lib()
    problems = Problems(args.file)
    problems.extend(static_problems(read_file(args.file)))
    return problems.exit_status()


# ---------------------------------------------------------------------------------------------
# Running the browser


def find_browser():
    chosen = os.environ.get("QEL_CHROMIUM")
    if chosen:
        path = shutil.which(chosen)
        if path is None:
            raise UsageError(f"QEL_CHROMIUM={chosen}: no such program")
        return path
    path = shutil.which("chromium")
    if path is None:
        raise UsageError("no browser: install chromium (apt-get install chromium) or name one "
                         "in QEL_CHROMIUM")
    return path


def find_tool(name, package):
    path = shutil.which(name)
    if path is None:
        raise UsageError(f"{name} is missing: apt-get install {package}")
    return path


def kill_group(pgid):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(pgid, signal.SIGKILL)


def run_group(command, timeout):
    """(exit status or None when it timed out, stdout, stderr) of command, run in a process group
    of its own; the group is killed afterwards, so no child process outlives the run."""
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        kill_group(proc.pid)
        try:
            out, err = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:  # a process outside the group holds its output
            proc.kill()
            out, err = b"", b""
        status = None
    finally:
        kill_group(proc.pid)
    return status, out, err


class BrowserRun:
    def __init__(self, command, timeout, status, out, err):
        self.command, self.timeout = command, timeout
        self.status, self.out, self.err = status, out, err

    def ok(self):
        return self.status == 0

    def failure_lines(self, what):
        """Why the run failed, and what it said on stderr less its D-Bus noise."""
        if self.status is None:
            head = f"{what}: the browser did not finish within {self.timeout} s; killed"
        elif self.status != 0:
            head = f"{what}: the browser exited with status {self.status}"
        else:
            head = f"{what}: the browser produced nothing"
        lines = [head]
        said = self.err.decode("utf-8", "replace").splitlines()
        kept = [line for line in said if line.strip() and not NOISE.search(line)]
        for line in kept[-40:]:
            lines.append(f"{what}: the browser said: {line}")
        if len(said) > len(kept):
            left_out = len(said) - len(kept)
            lines.append(f"{what}: ({left_out} {'line' if left_out == 1 else 'lines'} of the "
                         "browser's about D-Bus or from its launcher left out)")
        return lines


def run_browser(arguments, timeout=BROWSER_TIMEOUT):
    browser = find_browser()
    with tempfile.TemporaryDirectory(prefix="check-html-profile-",
                                     ignore_cleanup_errors=True) as profile:
        command = [browser, *BROWSER_FLAGS, f"--user-data-dir={profile}"]
        if os.geteuid() == 0:  # Chromium's sandbox refuses to run as root
            command.append("--no-sandbox")
        command += arguments
        status, out, err = run_group(command, timeout)
    return BrowserRun(command, timeout, status, out, err)


def file_url(path):
    return pathlib.Path(path).resolve().as_uri()


def existing_file(path):
    if not pathlib.Path(path).is_file():
        raise UsageError(f"{path}: no such file")
    return path


def nonempty(path):
    try:
        return os.path.getsize(path) > 0
    except OSError:
        return False


# ---------------------------------------------------------------------------------------------
# pdf


def collapse(text):
    """Text with every run of whitespace made one space, and none at its ends: pdftotext may break
    a line where the page did, or lay out a row with more or fewer spaces than the HTML had."""
    return " ".join(text.split())


def cmd_pdf(args):
    existing_file(args.file)
    pdftotext = find_tool("pdftotext", "poppler-utils")
    find_browser()
    problems = Problems(args.file)
    with tempfile.TemporaryDirectory(prefix="check-html-pdf-") as tmp:
        pdf = os.path.abspath(args.keep) if args.keep else os.path.join(tmp, "report.pdf")
        with contextlib.suppress(FileNotFoundError):
            os.remove(pdf)  # what the browser leaves is what gets read
        run = run_browser([f"--print-to-pdf={pdf}", file_url(args.file)])
        if not run.ok() or not nonempty(pdf):
            problems.extend(run.failure_lines("printing to PDF"))
            return problems.exit_status()
        status, out, err = run_group([pdftotext, "-layout", "-enc", "UTF-8", pdf, "-"],
                                     TOOL_TIMEOUT)
        if status != 0:
            problems.add(f"pdftotext failed ({'timed out' if status is None else status}): "
                         f"{shorten(err.decode('utf-8', 'replace'), 200)}")
            return problems.exit_status()
    text = collapse(out.decode("utf-8", "replace"))
    for expected in args.expect:
        if collapse(expected) not in text:
            problems.add(f'the printed PDF\'s text lacks "{expected}"')
    return problems.exit_status()


# ---------------------------------------------------------------------------------------------
# dom


def cmd_dom(args):
    need_html5lib()
    data = read_file(args.file)
    problems = Problems(args.file)
    # Virtual time: timers that scripts set run before the dump, without waiting for real.
    run = run_browser(["--virtual-time-budget=5000", "--dump-dom", file_url(args.file)])
    dumped = run.out.decode("utf-8", "replace")
    if not run.ok() or "<html" not in dumped.lower():
        problems.extend(run.failure_lines("dumping the DOM"))
        return problems.exit_status()
    in_file = tag_counts(html5lib.HTMLParser(strict=False).parse(data))
    in_browser = tag_counts(html5lib.HTMLParser(strict=False).parse(dumped))
    for tag in sorted(in_browser):
        if in_browser[tag] > in_file[tag]:
            problems.add(f"<{tag}>: {in_browser[tag]} in the browser's DOM, {in_file[tag]} in the "
                         "file: the browser made elements the file does not hold")
    return problems.exit_status()


# ---------------------------------------------------------------------------------------------
# csp and screenshot


class PolicyHandler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder; every answer, error pages included, carries the policy."""

    def end_headers(self):
        self.send_header("Content-Security-Policy", CSP)
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        self.server.requests.append((self.path, self.headers.get("User-Agent", "")))
        super().do_GET()

    def log_message(self, format, *args):  # quiet: a check prints only its problems
        pass


@contextlib.contextmanager
def policy_server(folder):
    """An HTTP server on 127.0.0.1, on a port the system picks, serving folder from a thread for
    as long as the with block lasts."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(PolicyHandler, directory=folder))
    server.daemon_threads = True
    server.requests = []
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                              daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=5)


def fetch_policy(url):
    """(status, the Content-Security-Policy headers) of one direct fetch of url, no proxy."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(url, timeout=10) as answer:
        answer.read()
        return answer.status, answer.headers.get_all("Content-Security-Policy") or []


def colour(text):
    if not re.fullmatch(r"#[0-9a-fA-F]{6}", text):
        raise argparse.ArgumentTypeError(f"{text!r} is not a colour #RRGGBB")
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def positive(text):
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def non_negative(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return value


def count_colour(png, rgb, tolerance=COLOUR_TOLERANCE):
    """How many pixels of png are within tolerance of rgb in each channel."""
    with Image.open(png) as picture:
        bands = picture.convert("RGB").split()
    masks = [band.point([255 if abs(v - c) <= tolerance else 0 for v in range(256)])
             for band, c in zip(bands, rgb)]
    both = ImageChops.darker(ImageChops.darker(masks[0], masks[1]), masks[2])
    return both.histogram()[255]


def screenshot_flags(width, height, out):
    return ["--hide-scrollbars", f"--window-size={width},{height}", f"--screenshot={out}"]


def cmd_csp(args):
    need_pil()
    existing_file(args.file)
    find_browser()
    problems = Problems(args.file)
    path = pathlib.Path(args.file).resolve()
    with tempfile.TemporaryDirectory(prefix="check-html-csp-") as tmp:
        png = os.path.abspath(args.screenshot) if args.screenshot else os.path.join(tmp, "csp.png")
        with contextlib.suppress(FileNotFoundError):
            os.remove(png)
        with policy_server(str(path.parent)) as server:
            port = server.server_address[1]
            url_path = "/" + urllib.parse.quote(path.name)
            url = f"http://127.0.0.1:{port}{url_path}"
            try:
                status, policies = fetch_policy(url)
            except OSError as e:
                problems.add(f"the policy server did not answer {url}: {e}")
                return problems.exit_status()
            if status != 200 or policies != [CSP]:
                problems.add(f"the policy server answered {status} with Content-Security-Policy "
                             f"{policies}, not [{CSP!r}]")
                return problems.exit_status()
            run = run_browser(screenshot_flags(args.width, args.height, png) + [url])
            browser_asked = [p for p, agent in server.requests
                             if p == url_path and "Chrome" in agent]
        if not run.ok() or not nonempty(png):
            problems.extend(run.failure_lines("the screenshot under the policy"))
            return problems.exit_status()
        if not browser_asked:
            problems.add("the browser never asked the policy server for the file")
            return problems.exit_status()
        count = count_colour(png, args.colour)
    if count < args.min_pixels:
        hex_colour = "#%02x%02x%02x" % args.colour
        problems.add(f"{count} pixels of {hex_colour} (±{COLOUR_TOLERANCE} per channel) under "
                     f"Content-Security-Policy \"{CSP}\", fewer than {args.min_pixels}")
    return problems.exit_status()


def trim_bottom(png, margin=SCREENSHOT_MARGIN):
    """Cuts the rows of plain background below the page's content, keeping a margin."""
    with Image.open(png) as picture:
        picture = picture.convert("RGB")
    width, height = picture.size
    background = picture.getpixel((0, height - 1))
    box = ImageChops.difference(picture, Image.new("RGB", picture.size, background)).getbbox()
    bottom = min(height, (box[3] if box else 0) + margin)
    if bottom < height:
        picture.crop((0, 0, width, bottom)).save(png)


def cmd_screenshot(args):
    need_pil()
    existing_file(args.file)
    find_browser()
    problems = Problems(args.file)
    png = os.path.abspath(args.out)
    with contextlib.suppress(FileNotFoundError):
        os.remove(png)
    run = run_browser(screenshot_flags(args.width, args.height, png) + [file_url(args.file)])
    if not run.ok() or not nonempty(png):
        problems.extend(run.failure_lines("the screenshot"))
        return problems.exit_status()
    trim_bottom(png)
    return problems.exit_status()


# ---------------------------------------------------------------------------------------------


def parser():
    p = argparse.ArgumentParser(
        prog="check-html.py", description="Checks qel-gate's HTML report as browsers see it.")
    sub = p.add_subparsers(dest="command", required=True, metavar="COMMAND")

    s = sub.add_parser("static", help="strict parse; no script, no outside URL; lang, h1, svg")
    s.add_argument("file", metavar="FILE")
    s.set_defaults(run=cmd_static)

    s = sub.add_parser("pdf", help="the browser prints it; the PDF's text holds each --expect")
    s.add_argument("file", metavar="FILE")
    s.add_argument("--expect", action="append", required=True, metavar="TEXT",
                   help="text the PDF must hold, compared with whitespace runs made one space")
    s.add_argument("--keep", metavar="OUT.pdf", help="keep the PDF there")
    s.set_defaults(run=cmd_pdf)

    s = sub.add_parser("dom", help="the browser's DOM holds no element the file does not")
    s.add_argument("file", metavar="FILE")
    s.set_defaults(run=cmd_dom)

    s = sub.add_parser("csp", help="under a strict policy, enough pixels of a colour show")
    s.add_argument("file", metavar="FILE")
    s.add_argument("--colour", type=colour, required=True, metavar="#RRGGBB")
    s.add_argument("--min-pixels", type=non_negative, required=True, metavar="N")
    s.add_argument("--width", type=positive, default=1280, metavar="W")
    s.add_argument("--height", type=positive, default=CSP_HEIGHT, metavar="H")
    s.add_argument("--screenshot", metavar="OUT.png", help="keep the screenshot there")
    s.set_defaults(run=cmd_csp)

    s = sub.add_parser("screenshot", help="a picture of the page at a width")
    s.add_argument("file", metavar="FILE")
    s.add_argument("--width", type=positive, required=True, metavar="W")
    s.add_argument("--height", type=positive, default=SCREENSHOT_HEIGHT, metavar="H",
                   help="window height; the picture is cut below the page's content")
    s.add_argument("out", metavar="OUT.png")
    s.set_defaults(run=cmd_screenshot)
    return p


def main(argv):
    args = parser().parse_args(argv)
    try:
        return args.run(args)
    except UsageError as e:
        print(f"check-html.py {args.command}: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
