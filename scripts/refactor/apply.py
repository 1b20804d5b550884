#!/usr/bin/env python3
"""Mechanical call-site rewrites for the never-null services and the scene contract.

Run from the repository root (or pass it): python3 scripts/refactor/apply.py [ROOT] [--dry-run]

1. Services: `E.log->x(` becomes `E.log().x(`, `*E.random` becomes `E.random()`, the guards
   `if (Log* log = E.log) stmt;`, `if (E.log) stmt;` and `&& E.log` go, a local `Log* log = E.log;`
   becomes `Log& log = E.log();` with its null checks removed, and the one-line "log if there is a
   log" helpers are inlined into their callers. Whatever still reads a slot as a pointer becomes
   `&E.log()` and is listed for a look by hand.
2. Scene contract: the fixed objects' string literals in src/ (outside src/platform) become the
   constants of core/scene_contract.hpp, with the include added; `X ? X->getComponent<T>() : nullptr`
   on the hub becomes `contract::onHub<T>(scene)`.

Idempotent: a second run changes nothing. Changed files are passed through clang-format when it is on
PATH. Prints every change (file:line) and every place it left for a person (file:line: why).
"""

import difflib
import re
import shutil
import subprocess
import sys
from pathlib import Path

FIELDS = r"(?:log|prefs|clock|random|files|app|rating)"
# An expression that names the engine's services.
SE = r"(?:(?:\b\w+(?:\(\))?(?:\.|->))*services\(\)|\bservices_|\bservices\b(?!\())"
SE_S = r"(?:(?:\b\w+(?:\(\))?(?:\.|->))*services\(\)|\bservices_|\bservices\b(?!\()|\bs\b)"
CONTRACT = {
    "GameController": "kGameController",
    "TapZone": "kTapZone",
    "AudioManager": "kAudioManager",
    "CoinCollector": "kCoinCollector",
    "Destroyer": "kDestroyer",
    "PusherMaxDist": "kPusherMaxDist",
}
# Engine calls that take a std::string by value: a string_view needs spelling out there.
BY_STRING = ("setTag", "createObject", "setName")

changes = []
manual = []


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def statement_end(text, start):
    """Index just past the `;` that ends the statement starting at `start` (parens balanced)."""
    depth = 0
    i = start
    in_str = None
    while i < len(text):
        c = text[i]
        if in_str:
            if c == "\\":
                i += 2
                continue
            if c == in_str:
                in_str = None
        elif c in "\"'":
            in_str = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return -1
        elif c == ";" and depth == 0:
            return i + 1
        i += 1
    return -1


def split_args(s):
    """First top-level argument of a call's argument text and the rest after its comma."""
    depth = 0
    in_str = None
    i = 0
    while i < len(s):
        c = s[i]
        if in_str:
            if c == "\\":
                i += 2
                continue
            if c == in_str:
                in_str = None
        elif c in "\"'":
            in_str = c
        elif c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            return s[:i], s[i + 1 :].lstrip()
        i += 1
    return None, None


class FileEdit:
    def __init__(self, path, root):
        self.path = path
        self.rel = str(path.relative_to(root))
        self.text = path.read_text()
        self.original = self.text

    def note(self, pos, what):
        changes.append(f"{self.rel}:{line_of(self.text, pos)}: {what}")

    def leave(self, pos, why):
        manual.append(f"{self.rel}:{line_of(self.text, pos)}: {why}")


# ---------------------------------------------------------------------------------------------
# Services


def uses_services(f):
    return re.search(r"services\b|Services\b", f.text) is not None


def rewrite_guards(f, se):
    """`if (T* v = E.field) stmt;` -> the statement on the service itself."""
    pat = re.compile(r"^([ \t]*)if \((?:const )?(?:auto|\w+)\s*\*\s*(\w+) = (" + se + r")\.(" + FIELDS + r")\)([ \t]*\n?[ \t]*)", re.M)
    pos = 0
    while True:
        m = pat.search(f.text, pos)
        if not m:
            return
        indent, var, expr, field, gap = m.group(1), m.group(2), m.group(3), m.group(4), m.group(5)
        body_start = m.end()
        if f.text[body_start] == "{":
            f.leave(m.start(), f"guard with a block on {expr}.{field}: remove the if by hand")
            pos = m.end()
            continue
        end = statement_end(f.text, body_start)
        if end < 0:
            f.leave(m.start(), "guard: statement not understood")
            pos = m.end()
            continue
        after = f.text[end:]
        if re.match(r"\s*else\b", after):
            f.leave(m.start(), f"guard on {expr}.{field} has an else: the else branch is dead now")
            pos = end
            continue
        body = f.text[body_start:end]
        ref = f"{expr}.{field}()"
        body = re.sub(r"\b" + var + r"\s*->\s*", ref + ".", body)
        body = re.sub(r"\*\s*" + var + r"\b", ref, body)
        body = re.sub(r"(?<![\w.>])" + var + r"\b(?!\s*\()", "&" + ref, body)
        if "\n" in gap:
            body = body.replace("\n    ", "\n")  # the statement moves up one level
        f.text = f.text[: m.start()] + indent + body + f.text[end:]
        f.note(m.start(), f"guard on {expr}.{field} removed")
        pos = m.start() + len(indent) + len(body)


def block_end(text, open_brace):
    """Index just past the `}` matching the `{` at open_brace."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def remove_dead_ifs(f, se):
    """`if (!E.f || !E.g) ...` can no longer be taken: the branch goes."""
    term = r"!\s*(?:" + se + r")\.(?:" + FIELDS + r")\b(?!\s*\()"
    pat = re.compile(r"^([ \t]*)(else )?if \(\s*" + term + r"(?:\s*\|\|\s*" + term + r")*\s*\)[ \t]*\n?[ \t]*", re.M)
    while True:
        m = pat.search(f.text)
        if not m:
            return
        if f.text[m.end()] == "{":
            end = block_end(f.text, m.end())
        else:
            end = statement_end(f.text, m.end())
        if end < 0:
            f.leave(m.start(), "branch for an absent service not understood")
            return
        if not m.group(2) and re.match(r"\s*else\b", f.text[end:]):
            f.leave(m.start(), "branch for an absent service has an else: remove by hand")
            return
        if f.text[end : end + 1] == "\n":
            end += 1
        f.note(m.start(), "branch for an absent service removed")
        f.text = f.text[: m.start()] + f.text[end:]


def rewrite_plain(f, se):
    remove_dead_ifs(f, se)
    # if (T* v = E.f; v && cond) -> if (T* v = E.f; cond)
    f.text = re.sub(r"(if \((?:const )?(?:auto|\w+)\s*\*\s*(\w+) = (?:" + se + r")\.(?:" + FIELDS + r")\b(?:\(\))?); \2 && ",
                    r"\1; ", f.text)
    t = f.text
    field = r"\.(" + FIELDS + r")\b"
    # if (E.f) stmt;   (no else)
    for m in reversed(list(re.finditer(r"\bif \((" + se + r")" + field + r"\)[ \t]*(?:\n[ \t]*)?(?=[^{\s])", t))):
        end = statement_end(t, m.end())
        if end > 0 and not re.match(r"\s*else\b", t[end:]):
            t = t[: m.start()] + t[m.end() :]
            changes.append(f"{f.rel}:{line_of(t, m.start())}: check of {m.group(1)}.{m.group(2)} removed")
        else:
            manual.append(f"{f.rel}:{line_of(t, m.start())}: check of {m.group(1)}.{m.group(2)} with a block or else")
    # E.f && ...   and   ... && E.f
    t2 = re.sub(r"(" + se + r")" + field + r"(?!\s*(?:\(|->|\.|=[^=]))\s*&&\s*", "", t)
    t2 = re.sub(r"\s*&&\s*(" + se + r")" + field + r"(?!\s*(?:\(|->|\.|=[^=]))", "", t2)
    # !E.f || ...   and   ... || !E.f
    t2 = re.sub(r"!(" + se + r")" + field + r"\s*\|\|\s*", "", t2)
    t2 = re.sub(r"\s*\|\|\s*!(" + se + r")" + field + r"\b(?!\s*\()", "", t2)
    if t2 != t:
        changes.append(f"{f.rel}: null tests of services dropped from conditions")
        t = t2
    # *E.f -> E.f()
    t = re.sub(r"(?<=[=(,\s])\*\s*(" + se + r")" + field + r"(?!\s*\()", r"\1.\2()", t)
    # E.f-> -> E.f().
    t = re.sub(r"(" + se + r")" + field + r"\s*->\s*", r"\1.\2().", t)
    f.text = t


def rewrite_locals(f, se):
    """`T* v = E.f;` -> `T& v = E.f();` when v's later uses can follow."""
    pat = re.compile(r"^([ \t]*)((?:const )?(?:auto|\w+))\s*\*\s*(\w+) = (" + se + r")\.(" + FIELDS + r");\n", re.M)
    pos = 0
    while True:
        m = pat.search(f.text, pos)
        if not m:
            return
        indent, typ, var, expr, field = m.groups()
        # The scope: up to the first line indented less than the declaration.
        scope_end = m.end()
        for lm in re.finditer(r"^.*$", f.text[m.end() :], re.M):
            line = lm.group(0)
            if line.strip() and (len(line) - len(line.lstrip())) < len(indent):
                break
            scope_end = m.end() + lm.end()
        scope = f.text[m.end() : scope_end]
        s2 = scope
        # Dead "absent" branches.
        s2 = re.sub(r"^([ \t]*)if \(!" + var + r"\) \{\n(?:.*\n)*?\1\}\n", "", s2, flags=re.M)
        s2 = re.sub(r"^[ \t]*if \(!" + var + r"\)[ \t]*(?:\n[ \t]*)?return\b[^;]*;\n", "", s2, flags=re.M)
        s2 = re.sub(r"\s*\|\|\s*!" + var + r"\b", "", s2)
        s2 = re.sub(r"!" + var + r"\s*\|\|\s*", "", s2)
        s2 = re.sub(r"\b" + var + r"\s*&&\s*", "", s2)
        s2 = re.sub(r"\s*&&\s*" + var + r"\b(?!\s*(?:->|\.|\())", "", s2)
        s2 = re.sub(r"\b" + var + r" \? ([^:?;]+?) : [^;]+;", r"\1;", s2)
        s2 = re.sub(r"\bif \(" + var + r"\) ", "", s2)
        leftover = re.search(r"(?<![\w.>&*])" + var + r"\b(?!\s*(?:\.|->))", s2)
        if leftover:
            # Keep it a pointer that is never null, without its null checks; a person tidies the rest.
            s2 = re.sub(r"\belse if \(" + var + r"\)(\s*)", r"else\1", s2)
            new_decl = f"{indent}{typ}* {var} = &{expr}.{field}();\n"
            f.text = f.text[: m.start()] + new_decl + s2 + f.text[scope_end:]
            f.leave(m.start(), f"{var} stays a pointer (&{expr}.{field}()), never null now: a reference may read better")
            pos = m.start() + len(new_decl)
            continue
        s2 = re.sub(r"\b" + var + r"\s*->\s*", var + ".", s2)
        s2 = re.sub(r"(?<=[=(,\s])\*" + var + r"\b", var, s2)
        new_decl = f"{indent}{typ}& {var} = {expr}.{field}();\n"
        f.text = f.text[: m.start()] + new_decl + s2 + f.text[scope_end:]
        f.note(m.start(), f"{var} is now a reference to {expr}.{field}()")
        pos = m.start() + len(new_decl)


def rewrite_rest(f, se):
    """Whatever still reads a slot as a pointer gets its address, and is listed."""
    pat = re.compile(r"(" + se + r")\.(" + FIELDS + r")\b(?!\s*(?:\(|=[^=]|\.get\b))")
    out = []
    last = 0
    for m in pat.finditer(f.text):
        before = f.text[max(0, m.start() - 1) : m.start()]
        if before in (".", ">", "&"):
            continue
        out.append(f.text[last : m.start()])
        out.append(f"&{m.group(1)}.{m.group(2)}()")
        last = m.end()
        f.leave(m.start(), f"{m.group(1)}.{m.group(2)} passed as a pointer: now &...(); a reference may read better")
    out.append(f.text[last:])
    f.text = "".join(out)


HELPERS = [
    # void warn(Services& services, const std::string& line) { services.log().warning(line); }
    (re.compile(r"\nvoid (\w+)\((?:const )?Services& (\w+), const std::string& line\) \{\n\s+\2\.log\(\)\.(\w+)\(line\);\n\}\n"), "free"),
    # void log(Engine& engine, LogLevel level, const std::string& line) { engine.services().log().write(level, line); }
    (re.compile(r"\nvoid (\w+)\(Engine& (\w+), LogLevel level, const std::string& line\) \{\n\s+\2\.services\(\)\.log\(\)\.(write)\(level, line\);\n\}\n"), "engine"),
    # void C::logLine(std::string_view line) const { services().log().info(line); }
    (re.compile(r"\nvoid (\w+)::(\w+)\((?:std::string_view|const std::string&) line\) const \{\n\s+services\(\)\.log\(\)\.(\w+)\(line\);\n\}\n"), "member"),
]


def inline_helpers(f, root, all_files):
    for pat, kind in HELPERS:
        while True:
            m = pat.search(f.text)
            if not m:
                break
            if kind == "member":
                cls, name, level = m.groups()
                callee = "services().log()." + level + "("
                f.note(m.start() + 1, f"helper {cls}::{name} inlined")
                f.text = f.text[: m.start()] + f.text[m.end() - 1 :]
                # Its declaration and its calls in the class's own files.
                for g in all_files:
                    if g.path.parent != f.path.parent:
                        continue
                    g.text = re.sub(r"^[ \t]*void " + name + r"\((?:std::string_view|const std::string&) line\) const;\n", "", g.text, flags=re.M)
                    g.text = re.sub(r"(?<![\w.>:])" + name + r"\(", callee, g.text)
                continue
            name, param, level = m.group(1), m.group(2), m.group(3)
            f.note(m.start() + 1, f"helper {name} inlined")
            f.text = f.text[: m.start()] + f.text[m.end() - 1 :]
            call = re.compile(r"(?<![\w.>:])" + name + r"\(")
            out, last = [], 0
            for c in call.finditer(f.text):
                after = f.text[c.end() :]
                first, rest = split_args(after)
                if first is None:
                    f.leave(c.start(), f"call of {name} not understood")
                    continue
                if kind == "free":
                    repl = f"{first.strip()}.log().{level}("
                else:
                    repl = f"{first.strip()}.services().log().{level}("
                out.append(f.text[last : c.start()])
                out.append(repl)
                last = c.end() + len(after) - len(rest)
            out.append(f.text[last:])
            f.text = "".join(out)


def report_remaining(f):
    for m in re.finditer(r"if \((?:\w+)\* \w+ = [^;]*services\(\)\.(?:gameService|ads)", f.text):
        pass  # the two optional services keep their checks
    for m in re.finditer(r"void \w+\([^)]*\) const \{\n\s+[\w.()]*services\(\)\.log\(\)\.\w+\(line\);\n\s*\}", f.text):
        f.leave(m.start(), "one-line log helper left (member of a local class): inline by hand if wanted")


# ---------------------------------------------------------------------------------------------
# Scene contract


def contract_file(rel):
    return rel.startswith("src/") and not rel.startswith("src/platform/") and rel != "src/core/scene_contract.hpp"


def rewrite_contract(f):
    lit = re.compile(r'(?<!\\)"(' + "|".join(CONTRACT) + r')"')
    t = f.text
    out, last, n = [], 0, 0
    for m in lit.finditer(t):
        k = "contract::" + CONTRACT[m.group(1)]
        line_start = t.rfind("\n", 0, m.start()) + 1
        prefix = t[line_start : m.start()]
        if "//" in prefix:
            k = CONTRACT[m.group(1)]  # in a comment: the constant's name reads as well
        elif re.search(r"\b(?:" + "|".join(BY_STRING) + r")\($", prefix):
            k = "std::string(" + k + ")"
        out.append(t[last : m.start()])
        out.append(k)
        last = m.end()
        n += 1
        changes.append(f"{f.rel}:{line_of(t, m.start())}: \"{m.group(1)}\" -> {k}")
    out.append(t[last:])
    t = "".join(out)
    # X ? X->getComponent<T>() : nullptr, X found as the hub on the line before.
    hub = re.compile(
        r"^([ \t]*)GameObject\* (\w+) = ([\w().]*?)\.?findWithTag\(contract::kGameController\);\n"
        r"[ \t]*return \2 \? \2->getComponent<(\w+)>\(\) : nullptr;\n",
        re.M,
    )
    def hub_repl(m):
        scene = m.group(3) if m.group(3) else "scene()"
        changes.append(f"{f.rel}:{line_of(t, m.start())}: hub lookup -> contract::onHub<{m.group(4)}>")
        return f"{m.group(1)}return contract::onHub<{m.group(4)}>({scene});\n"
    t = hub.sub(hub_repl, t)
    if "contract::" in t and '#include "core/scene_contract.hpp"' not in t:
        t = add_include(t, "core/scene_contract.hpp")
        changes.append(f"{f.rel}: include core/scene_contract.hpp added")
    f.text = t


def add_include(t, header):
    line = f'#include "{header}"\n'
    incs = list(re.finditer(r'^#include "([^"]+)"\n', t, re.M))
    own = None
    for i in incs:
        if own is None and i.start() == incs[0].start():
            own = i
    # After the file's own header (the first quoted include of a .cpp), in sorted place.
    for i in incs:
        if i.group(1) > header and not (i is incs[0] and len(incs) > 1 and t[i.end() : i.end() + 1] == "\n"):
            return t[: i.start()] + line + t[i.start() :]
    if incs:
        last = incs[-1]
        return t[: last.end()] + line + t[last.end() :]
    m = re.search(r"^#pragma once\n", t, re.M)
    pos = m.end() if m else 0
    return t[:pos] + "\n" + line + t[pos:]


# ---------------------------------------------------------------------------------------------


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    dry = "--dry-run" in sys.argv
    root = Path(args[0] if args else ".").resolve()
    skip = {"src/platform/engine.hpp", "src/platform/engine.cpp", "src/core/scene_contract.hpp"}
    files = []
    for d in ("src", "tests", "bench"):
        for p in sorted((root / d).rglob("*")):
            if p.suffix in (".cpp", ".hpp", ".h") and p.is_file():
                f = FileEdit(p, root)
                if f.rel not in skip:
                    files.append(f)
    for f in files:
        if uses_services(f):
            se = SE_S if re.search(r"\bServices&? s\b", f.text) else SE
            rewrite_guards(f, se)
            rewrite_plain(f, se)
            rewrite_locals(f, se)
            rewrite_plain(f, se)
            rewrite_rest(f, se)
    for f in files:
        inline_helpers(f, root, files)
        report_remaining(f)
    for f in files:
        if contract_file(f.rel):
            rewrite_contract(f)
    changed = [f for f in files if f.text != f.original]
    if not dry:
        for f in changed:
            f.path.write_text(f.text)
        fmt = shutil.which("clang-format")
        for f in changed if fmt else []:
            # Only the lines this script touched, so nothing else in the file moves.
            old, new = f.original.splitlines(), f.text.splitlines()
            ranges = []
            for tag, _, _, j1, j2 in difflib.SequenceMatcher(None, old, new, autojunk=False).get_opcodes():
                if tag != "equal":
                    first = max(1, min(j1 + 1, len(new)))
                    ranges.append(f"--lines={first}:{max(first, j2)}")
            if ranges:
                subprocess.run([fmt, "-i", *ranges, str(f.path)], check=False)
    print(f"== changed ({len(changes)} edits in {len(changed)} files)")
    for c in changes:
        print("  " + c)
    print(f"== left for a person ({len(manual)})")
    for c in manual:
        print("  " + c)
    return 0


if __name__ == "__main__":
    sys.exit(main())
