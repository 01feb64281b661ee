#!/usr/bin/env python3
"""Every name the READMEs give a reader to type or to look up must exist.

Usage: check_names.py [--self-test] TEST_LIST... -- README...
  TEST_LIST: the output of a test program's --gtest_list_tests.
  Prints "FAIL: ..." for each name that does not exist and exits 1; then a line of counts.
  --self-test: checks instead that one made-up name of each kind fails, naming it.

What is checked (in backtick spans, in code lines and in link targets, unless said otherwise):
  path      scripts/, tests/, src/, docs/, bench/, cmake/, res/, .github/ ...: the file or folder
            exists; <placeholder> and * match any text, so some file must match
  program   build/{host,win32,fuzz,sanitize}/NAME[.exe], and a whole span NAME_fuzz: NAME is a
            target of the build
  function  a whole span that is one CamelCase or g_ identifier, maybe with a call's
            parentheses (`ShowBox(Box::Name)`): some source, script or build file has it (a
            Windows function also with its A or W)
  gtest     a whole span Suite.Test, Suite.*, Prefix/Suite.Test/*, or a --gtest_filter's
            patterns: some test of the programs' lists matches
  step      a span `e2e_driver STEP ...` or `driver STEP ...`: a row of the driver's step table
  round     round_NAME.sh anywhere, and the rounds after `run_e2e.sh BUILD`: tests/e2e has them
  setting   QUORVANE_NAME anywhere: some script, source or build file reads it
  link      [text](FILE#anchor): the file exists and has that heading
  section   see "Title" in prose: a heading or a **Title.** paragraph of a README
Anything ambiguous (prose, names of other kinds) is left alone.
"""
import fnmatch
import glob
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

PATH = re.compile(r"(?<![\w./-])(?:scripts|tests|src|docs|bench|cmake|res|\.github)/[\w./<>*-]*")
PROGRAM = re.compile(r"(?<![\w./-])build/(?:host|win32|fuzz|sanitize)/(\w+?)(?:\.exe)?(?![\w./-])")
GTEST = re.compile(r"^(?:\w+/)?[A-Z]\w*\.(?:\*|[A-Z]\w*)(?:/[\w*]+)?$")
FILTER = re.compile(r"--gtest_filter=['\"]?([^'\"\s`]+)")
STEP = re.compile(r"^(?:e2e_driver|driver) ([\w-]+)")
ROUND = re.compile(r"\bround_(\w+)\.sh\b")
RUN_E2E = re.compile(r"run_e2e\.sh\s+\S+((?:\s+[a-z0-9_]+)*)")
SETTING = re.compile(r"\bQUORVANE_[A-Z0-9_]*[A-Z0-9]\b")
FUZZ = re.compile(r"^\w+_fuzz$")
IDENTIFIER = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)(?:\(.*\))?$")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
LINK = re.compile(r"\]\(([^)\s]+)\)")
SEE = re.compile(r"\bsee \"([A-Z][^\"]*)\"")
SOURCES = ("scripts", "tests", "src", "cmake", "bench", "res", ".github", "CMakeLists.txt",
           "CMakePresets.json")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def split(text):
    """The text's backtick spans (line ends inside made spaces), its code lines, and its prose."""
    code, prose = [], []
    fenced = False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        elif fenced or line.startswith("    "):
            code.append(line.strip())
        else:
            prose.append(line)
    spans = [" ".join(s.split()) for s in re.findall(r"`([^`]+)`", "\n".join(prose))]
    return spans, code, "\n".join(prose)


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def headings(path):
    """The anchors of a Markdown file's headings, and the titles of its headings and **Title.**
    paragraphs."""
    anchors, titles, seen = set(), set(), {}
    for line in read(path).split("\n"):
        m = re.match(r"#+ (.*)", line)
        if m:
            base = slug(m.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            anchors.add(base if n == 0 else "%s-%d" % (base, n))
            titles.add(m.group(1).strip())
        titles.update(re.findall(r"\*\*([^*]+?)\.\*\*", line))
    return anchors, titles


def targets():
    """The build's targets: add_executable and add_library, and the fuzz targets' files."""
    names = set()
    for path in ["CMakeLists.txt"] + glob.glob(os.path.join(ROOT, "cmake", "*.cmake")):
        names.update(re.findall(r"add_(?:executable|library)\((\w+)", read(os.path.join(ROOT, path))))
    for path in glob.glob(os.path.join(ROOT, "tests", "fuzz", "*_fuzz.cpp")):
        names.add(os.path.basename(path)[:-4])
    return names


def driver_steps():
    text = read(os.path.join(ROOT, "tests", "e2e", "driver.cpp"))
    table = re.search(r"static const Step steps\[\] = \{(.*?)\n    \};", text, re.S)
    return set(re.findall(r'\{"([\w-]+)", *\d+,', table.group(1))) if table else set()


def source_words():
    """Every identifier of the sources, scripts and build files."""
    found = set()
    for top in SOURCES:
        top = os.path.join(ROOT, top)
        files = [top] if os.path.isfile(top) else [
            os.path.join(d, f) for d, _, fs in os.walk(top) for f in fs]
        for path in files:
            if path.endswith(".md") or path.startswith(os.path.dirname(os.path.abspath(__file__))):
                continue  # the READMEs themselves, and this check's made-up names
            try:
                found.update(WORD.findall(read(path)))
            except (UnicodeDecodeError, OSError):
                pass
    return found


def gtest_names(list_files):
    names = []
    for path in list_files:
        suite = None
        for line in read(path).replace("\r", "").split("\n"):
            if not line.strip() or line.startswith("Running main()"):
                continue
            if not line.startswith(" "):
                suite = line.split("#")[0].strip()
            elif suite:
                names.append(suite + line.split("#")[0].strip())
    return names


class Known:
    def __init__(self, list_files):
        self.tests = gtest_names(list_files)
        self.targets = targets()
        self.steps = driver_steps()
        self.words = source_words()
        self.settings = {w for w in self.words if SETTING.match(w)}
        self.docs = {}

    def doc(self, path):
        if path not in self.docs:
            self.docs[path] = headings(path)
        return self.docs[path]


def is_round(name):
    return os.path.isfile(os.path.join(ROOT, "tests", "e2e", "round_%s.sh" % name))


def check(readme, text, known, readmes):
    """Yields (kind, name, ok, where) for each checkable name of one README's text."""
    spans, code, prose = split(text)
    chunks = spans + code
    here = os.path.dirname(readme)
    for chunk in chunks + LINK.findall(prose):
        for name in PATH.findall(chunk):
            name = name.rstrip(".,")
            pattern = re.sub(r"<[^>]*>", "*", name)
            if "<" in pattern or ">" in pattern:
                continue  # a placeholder cut by a line end
            yield "path", name, bool(glob.glob(os.path.join(ROOT, pattern))), readme
        for name in PROGRAM.findall(chunk):
            yield "program", name, name in known.targets, readme
    for chunk in chunks:
        if FUZZ.match(chunk):
            yield "program", chunk, chunk in known.targets, readme
        m = IDENTIFIER.match(chunk)
        if m and (re.search(r"[a-z][A-Z]", m.group(1)) or m.group(1).startswith("g_")):
            name = m.group(1)
            found = any(n in known.words for n in (name, name + "A", name + "W"))
            yield "function", name, found, readme
        patterns = [chunk] if GTEST.match(chunk) else []
        for found in FILTER.findall(chunk):
            patterns += [p.lstrip("-") for p in found.split(":") if GTEST.match(p.lstrip("-"))]
        for p in patterns:
            yield "gtest", p, any(fnmatch.fnmatchcase(t, p) for t in known.tests), readme
        m = STEP.match(chunk)
        if m and not m.group(1).isupper():
            yield "step", m.group(1), m.group(1) in known.steps, readme
        for m in RUN_E2E.finditer(chunk):
            for name in m.group(1).split():
                yield "round", name, is_round(name), readme
    for name in ROUND.findall(text):
        yield "round", name, is_round(name), readme
    for name in SETTING.findall(text):
        yield "setting", name, name in known.settings, readme
    for target in LINK.findall(prose):
        if re.match(r"\w+://", target):
            continue
        file, _, anchor = target.partition("#")
        path = os.path.normpath(os.path.join(here, file)) if file else readme
        ok = os.path.exists(path)
        if ok and anchor:
            ok = path.endswith(".md") and anchor in known.doc(path)[0]
        yield "link", target, ok, readme
    for title in SEE.findall(prose):
        yield "section", title, any(title in known.doc(r)[1] for r in readmes), readme


def run(readmes, known, texts=None):
    """Checks each README (its text from texts where given); gives the counts by kind and the
    failures."""
    counts, failures = {}, []
    for readme in readmes:
        text = texts[readme] if texts else read(readme)
        for kind, name, ok, where in check(readme, text, known, readmes):
            counts[kind] = counts.get(kind, 0) + 1
            if not ok:
                failures.append("FAIL: %s: no %s %s" % (os.path.relpath(where, ROOT), kind, name))
    return counts, failures


# One made-up name of each kind; each must fail alone, named.
MADE_UP = [
    ("path", "`tests/e2e/no_such_file.sh`"),
    ("path", "    bash scripts/no_such_script.sh"),
    ("program", "`build/host/no_such_tests`"),
    ("program", "the target `no_such_fuzz`"),
    ("function", "`NoSuchFunctionAtAll`"),
    ("function", "`g_no_such_table`"),
    ("gtest", "`StoreHost.NoSuchTestAtAll`"),
    ("gtest", "`NoSuchSuite.*`"),
    ("gtest", "    build/host/host_tests --gtest_filter='StoreHost.*:NoSuchSuite.*'"),
    ("step", "`e2e_driver no-such-step ARG`"),
    ("round", "the round `round_no_such.sh`"),
    ("round", "`bash tests/e2e/run_e2e.sh build/win32 install no_such`"),
    ("setting", "`QUORVANE_NO_SUCH_SETTING=1`"),
    ("link", "[the tests](tests/README.md#no-such-section)"),
    ("section", 'see "No Such Section"'),
]


def self_test(readmes, known):
    """Each made-up line, as if it were the whole of the first README, must give one failure of
    its kind."""
    failed = 0
    for kind, line in MADE_UP:
        _, failures = run(readmes[:1], known, {readmes[0]: "# A\n\n%s\n" % line})
        if len(failures) == 1 and (": no %s " % kind) in failures[0]:
            print("ok: a made-up %s fails (%s)" % (kind, failures[0][6:]))
        else:
            print("FAIL: a made-up %s (%s) gave %s" % (kind, line.strip(), failures or "no failure"))
            failed = 1
    return failed


def main(argv):
    testing = "--self-test" in argv
    argv = [a for a in argv if a != "--self-test"]
    if "--" not in argv:
        sys.exit(__doc__)
    lists, readmes = argv[:argv.index("--")], argv[argv.index("--") + 1:]
    readmes = [os.path.abspath(r) for r in readmes]
    known = Known(lists)
    for what, found in (("tests", known.tests), ("targets", known.targets),
                        ("driver steps", known.steps), ("settings", known.settings)):
        if not found:
            print("FAIL: found no %s to check against" % what)
            return 1
    if testing:
        return self_test(readmes, known)
    counts, failures = run(readmes, known)
    for line in failures:
        print(line)
    print("%s: %s names checked (%s) against %d tests, %d targets, %d driver steps" % (
        "FAIL" if failures else "ok", sum(counts.values()),
        ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items())),
        len(known.tests), len(known.targets), len(known.steps)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
