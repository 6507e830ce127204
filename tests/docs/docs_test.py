# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""What the README, docs/*.md and bench/README.md tell a reader must be there:

- every file, folder and section a link leads to ([text](docs/x.md#section));
- every path of the repository named in code (`tests/e2e/viewer`, `tools/plot-priorities.py`);
- every option given to one of the project's programs (skelvor, tools/dev, a bench, a script),
  in a command or alone in a section that names the program;
- every shell block marked as runnable, run from a fresh shell, succeeds. The mark is an HTML
  comment on the line before the block:

      <!-- docs-test: run needs=skelvor,skelvor tty expect=REGEX -->

  needs= starts those programs first (skelvor: the build's, under Xvfb, until its window is
  mapped), tty runs the block in a terminal of its own, expect= passes it once its output
  matches REGEX (it is then stopped); without expect the block must end with status 0.

    docs_test.py --source DIR --binary build/app/skelvor
"""

import argparse
import glob
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from harness import SKIP, Session  # noqa: E402

DEADLINE_S = 60  # generous: a loaded machine starts a window in well under a second
DOCS = ["README.md", "docs/*.md", "bench/README.md"]
# Read for their sections only, as the pages link to them.
LINKED = ["platform/README.md", "platform/*/README.md"]
# Folders whose paths a page names; a path elsewhere (build/, /usr) is not the repository's.
TOP = ["app", "bench", "cmake", "debian", "dialogs", "docs", "music", "platform", "res", "tests", "threads",
       "tools", "view", "LICENSES", ".ci", ".reuse"]
MARK = re.compile(r" {0,3}<!--\s*docs-test:\s*run\b(.*?)-->")


class Page:
    """A Markdown page: its lines, which of them are code, its sections' anchors."""

    def __init__(self, root, rel):
        self.rel = rel
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        self.code = [False] * len(self.lines)  # the line is in a code block
        self.blocks = []  # (first line index, info, text, mark) of fenced blocks
        fence, start, info = None, 0, ""
        for i, line in enumerate(self.lines):
            if fence:
                self.code[i] = True
                if line.strip().startswith(fence):
                    body = "\n".join(self.lines[start + 1:i])
                    before = self.lines[start - 1] if start > 0 else ""
                    mark = MARK.match(before) if start > 0 and not self.code[start - 1] else None
                    self.blocks.append((start, info, body, mark))
                    fence = None
                continue
            m = re.match(r" {0,3}(```+|~~~+)\s*(\S*)", line)
            if m:
                fence, start, info = m.group(1), i, m.group(2)
                self.code[i] = True
            elif line.startswith("    ") and (i == 0 or not self.lines[i - 1].strip() or self.code[i - 1]) \
                    and not re.match(r"\s*([-*]|\d+\.)\s", line):
                self.code[i] = True
        self.anchors = set()
        seen = {}
        for i, line in enumerate(self.lines):
            m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
            if m and not self.code[i]:
                slug = slugify(m.group(1))
                n = seen.get(slug, 0)
                seen[slug] = n + 1
                self.anchors.add(slug if n == 0 else "%s-%d" % (slug, n))

    def sections(self):
        """(heading line index, [line indexes]) for each stretch between headings."""
        out, current = [], (0, [])
        for i, line in enumerate(self.lines):
            if re.match(r"#{1,6}\s", line) and not self.code[i]:
                out.append(current)
                current = (i, [])
            current[1].append(i)
        out.append(current)
        return out


def slugify(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"`|\*\*|\*|_(?=\W)|!\[[^]]*\]\([^)]*\)", "", heading)
    text = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")


def inline_code(line):
    return re.findall(r"`([^`]+)`", line)


class Programs:
    """The project's programs, each with the options it knows."""

    def __init__(self, root, binary):
        self.root = root
        help_text = subprocess.run([binary, "--help"], capture_output=True, text=True,
                                   timeout=30).stdout
        self.skelvor = set(re.findall(r"(?<![\w-])(-{1,2}[a-z][\w-]*)", help_text))
        assert "--trace" in self.skelvor, help_text

    def source(self, word):
        """The file whose text holds the options of the program word names, or None; "skelvor"
        for the program itself."""
        word = word.strip("'\"")
        if re.fullmatch(r"(\S*/)?(app/)?skelvor|/usr/games/skelvor", word):
            return "skelvor"
        if word == "window_bench.py":
            word = "bench/window_bench.py"
        m = re.fullmatch(r"(?:build[\w-]*/)?bench/(\w+)", word) or re.fullmatch(r"(\w+_bench|toolkit_floor)", word)
        if m:
            path = os.path.join(self.root, "bench", m.group(1) + ".cpp")
            return path if os.path.exists(path) else None
        if re.fullmatch(r"(tools|tests|bench|\.ci)/[\w./-]+", word):
            path = os.path.join(self.root, word)
            return path if os.path.isfile(path) and os.access(path, os.X_OK) or word.endswith(".py") and os.path.isfile(path) else None
        return None

    def knows(self, program, option):
        name = option.split("=", 1)[0]
        if program == "skelvor":
            return name in self.skelvor
        if not name.startswith("--"):
            return True  # a single-dash option of a script: not checked
        with open(program, encoding="utf-8", errors="replace") as f:
            return name in f.read()


def commands(text):
    """The words of each command in text, a command ending at a shell separator."""
    text = re.sub(r"\\\n", " ", text)
    for line in text.split("\n"):
        line = line.split(" #", 1)[0] if not line.lstrip().startswith("#") else ""
        try:
            words = shlex.split(line, comments=False, posix=True)
        except ValueError:
            words = line.split()
        current = []
        for w in words:
            if w in ("|", "||", "&&", ";", "&") or w.endswith(";"):
                if w.endswith(";") and w != ";":
                    current.append(w[:-1])
                yield current
                current = []
            else:
                current.append(w)
        yield current


def check_options(programs, page, where, text, failures, named):
    """The options that follow one of the project's programs in text; the programs named go
    into named."""
    for words in commands(text):
        program = None
        for w in words:
            # The first of the project's programs in a command runs; a later one is its argument.
            found = None if program else programs.source(w)
            if found:
                program = found
                named.add(found)
                continue
            if program and re.match(r"-{1,2}[a-z]", w) and not programs.knows(program, w):
                failures.append("%s:%d: %s has no option %s" % (
                    page.rel, where + 1, "skelvor" if program == "skelvor" else os.path.relpath(program, programs.root), w))


def check_path(root, page, i, token, failures):
    token = token.strip("'\"(),.:;")
    if "<" in token or "$" in token or token.startswith("-"):
        return
    first = token.split("/", 1)[0]
    if "/" not in token or first not in TOP:
        return
    pattern = token.replace("…", "*")
    if glob.glob(os.path.join(root, pattern)) or glob.glob(os.path.join(root, pattern) + "*"):
        return
    failures.append("%s:%d: no such file in the repository: %s" % (page.rel, i + 1, token))


def check_link(root, pages, page, i, target, failures):
    if re.match(r"[a-z]+:", target):
        return
    path, _, anchor = target.partition("#")
    if path:
        full = os.path.normpath(os.path.join(root, os.path.dirname(page.rel), path))
        rel = os.path.relpath(full, root)
        if not os.path.exists(full):
            failures.append("%s:%d: link to a file that does not exist: %s" % (page.rel, i + 1, target))
            return
    else:
        rel = page.rel
    if anchor:
        target_page = pages.get(rel)
        if target_page is None and rel.endswith(".md"):
            target_page = pages[rel] = Page(root, rel)
        if target_page is None or anchor not in target_page.anchors:
            failures.append("%s:%d: link to a section that does not exist: %s" % (page.rel, i + 1, target))


def check_page(root, programs, pages, page, failures):
    for i, line in enumerate(page.lines):
        if page.code[i]:
            continue
        for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", line)):
            check_link(root, pages, page, i, target, failures)
    # Options and paths, section by section: an option alone belongs to skelvor or to a program
    # that its section names.
    for _, indexes in page.sections():
        named, alone = set(), []
        run = []  # the code lines in a row, one text, so that a command may go on over lines

        def flush_run():
            if run:
                check_options(programs, page, run[0], "\n".join(page.lines[k] for k in run), failures, named)
                run.clear()
        for i in indexes:
            if page.code[i]:
                run.append(i)
                for token in page.lines[i].split():
                    check_path(root, page, i, token, failures)
                continue
            flush_run()
            for span in inline_code(page.lines[i]):
                for token in span.split():
                    check_path(root, page, i, token, failures)
                words = span.split()
                if words and re.match(r"-{1,2}[a-z]", words[0]):
                    alone.append((i, words[0]))
                else:
                    check_options(programs, page, i, span, failures, named)
            for word in re.findall(r"\b(window_bench\.py|\w+_bench|toolkit_floor|skelvor)\b", page.lines[i]):
                found = programs.source(word)
                if found:
                    named.add(found)
        flush_run()
        for i, option in alone:
            if not programs.knows("skelvor", option) and \
                    not any(p != "skelvor" and programs.knows(p, option) for p in named):
                failures.append("%s:%d: no program of this section has the option %s" % (page.rel, i + 1, option))


def fresh_env(work, display):
    """What a new login shell of a user has, and no more: the build's skelvor first on PATH."""
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    for d in (home, runtime):
        os.makedirs(d, mode=0o700, exist_ok=True)
    return {"PATH": "%s:/usr/local/bin:/usr/bin:/bin" % os.path.join(work, "bin"), "HOME": home,
            "DISPLAY": display, "XDG_RUNTIME_DIR": runtime, "TERM": "xterm", "LANG": "C.UTF-8",
            "USER": os.environ.get("USER", "root")}


# Starts the Skelvors a block needs ($2 of them, each with a runtime folder of its own, so that
# none hands over to another) and waits for their windows, then runs the block ($1) in a fresh
# bash in their place.
NEEDS = r"""
for i in $(seq 1 "$2"); do
    runtime=$PWD/runtime-$i
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime skelvor >/dev/null 2>&1 &
    pid=$!
    end=$((SECONDS + %d))
    until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "docs-test: the skelvor the block needs ended" >&2; exit 97; }
        [ "$SECONDS" -lt "$end" ] || { echo "docs-test: no skelvor window" >&2; exit 97; }
        sleep 0.05
    done
done
exec bash --noprofile --norc -e -o pipefail -c "$1"
""" % DEADLINE_S


def own_processes():
    """The prefix that runs a command in a PID namespace of its own, where pgrep and pidof see
    only what the block started (and the machine's other Skelvors cannot be picked up); none
    where the system does not let this process make one."""
    prefix = ["unshare", "--pid", "--fork", "--mount-proc"]
    try:
        if subprocess.run(prefix + ["true"], capture_output=True, timeout=30).returncode == 0:
            return prefix
    except (OSError, subprocess.TimeoutExpired):
        pass
    return []


def own_pgrep(work):
    """Where no PID namespace can be had: a pgrep first on the block's PATH that sees only the
    block's session, which the programs it needs share: a user's machine runs the Skelvor they
    started, this one runs other tests' too, and "pgrep -n skelvor" would pick the one started
    last."""
    path = os.path.join(work, "bin", "pgrep")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec /usr/bin/pgrep -s "$(ps -o sid= -p $$ | tr -d \' \')" "$@"\n')
    os.chmod(path, 0o755)


def run_block(text, options, env, cwd, needs, prefix):
    """Runs a block in bash, after the programs it needs; None when it passed, else what went
    wrong."""
    expect = re.compile(options["expect"]) if "expect" in options else None
    argv = prefix + ["bash", "--noprofile", "--norc", "-c", NEEDS, "docs-test", text, str(needs)]
    if "tty" not in options:
        done = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, text=True,
                              timeout=DEADLINE_S * 2, start_new_session=True)
        out = done.stdout + done.stderr
        if done.returncode != 0:
            return "exit status %d:\n%s" % (done.returncode, out[-2000:])
        if expect and not expect.search(out):
            return "no %r in its output:\n%s" % (expect.pattern, out[-2000:])
        return None
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 160, 0, 0))
    process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=follower, stdout=follower,
                               stderr=follower, start_new_session=True)
    os.close(follower)
    out = b""
    deadline = time.monotonic() + DEADLINE_S
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([leader], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:
                    chunk = b""
                out += chunk
                plain = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>]", "", out.decode(errors="replace"))
                if expect and expect.search(plain):
                    return None
                if not chunk and process.poll() is not None:
                    break
            elif process.poll() is not None:
                break
        status = process.poll()
        plain = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", out.decode(errors="replace"))
        if status is None:
            return "still running after %d s, no %r in its output:\n%s" % (
                DEADLINE_S, expect.pattern if expect else "", plain[-2000:])
        if status != 0 or expect:
            return "exit status %d:\n%s" % (status, plain[-2000:])
        return None
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(10)
        os.close(leader)


def run_marked(pages, binary, failures):
    marked = [(page, start, body, mark) for page in pages
              for start, info, body, mark in page.blocks if mark]
    if not marked:
        return True
    if not all(shutil.which(t) for t in ("Xvfb", "xdotool", "xprop", "dbus-send")):
        print("runnable blocks skipped: Xvfb, xdotool, xprop or dbus-send missing")
        return False
    session = Session(tempfile.mkdtemp(prefix="skelvor-docs-x-"))
    prefix = own_processes()
    try:
        for page, start, body, mark in marked:
            options = {}
            for word in shlex.split(mark.group(1)):
                key, _, value = word.partition("=")
                options[key] = value
            work = tempfile.mkdtemp(prefix="skelvor-docs-")
            os.makedirs(os.path.join(work, "bin"))
            os.symlink(os.path.abspath(binary), os.path.join(work, "bin", "skelvor"))
            env = fresh_env(work, session.display)
            if not prefix:
                own_pgrep(work)
            try:
                needs = list(filter(None, options.get("needs", "").split(",")))
                assert set(needs) <= {"skelvor"}, "docs-test: needs= knows skelvor only: %r" % needs
                wrong = run_block(body, options, env, work, len(needs), prefix)
                if wrong:
                    failures.append("%s:%d: the runnable block failed from a fresh shell (%s): %s" % (
                        page.rel, start + 1, body.strip(), wrong))
                else:
                    print("ran %s:%d: %s" % (page.rel, start + 1, body.strip()))
            finally:
                shutil.rmtree(work, ignore_errors=True)
    finally:
        session.close()
        shutil.rmtree(session.out_dir, ignore_errors=True)
    return True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--binary", required=True)
    p.add_argument("--no-run", action="store_true", help="leave out the runnable blocks")
    args = p.parse_args()
    root = os.path.abspath(args.source)
    names = sorted({os.path.relpath(f, root) for pattern in DOCS for f in glob.glob(os.path.join(root, pattern))})
    pages = {rel: Page(root, rel) for rel in names}
    for pattern in LINKED:
        for f in glob.glob(os.path.join(root, pattern)):
            rel = os.path.relpath(f, root)
            pages.setdefault(rel, Page(root, rel))
    programs = Programs(root, args.binary)
    failures = []
    for rel in names:
        check_page(root, programs, pages, pages[rel], failures)
    ran = True if args.no_run else run_marked([pages[rel] for rel in names], args.binary, failures)
    for f in failures:
        print(f)
    if failures:
        print("%d passed, %d failed" % (0, len(failures)))
        sys.exit(1)
    print("docs: %d pages checked" % len(names))
    sys.exit(0 if ran else SKIP)


if __name__ == "__main__":
    main()
