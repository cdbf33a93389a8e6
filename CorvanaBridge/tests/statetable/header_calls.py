#!/usr/bin/python3
"""Writes one call per function of the C header for the state table test.

Every prototype of the header becomes an entry: its name, its parameters
(type and name) and a call that takes each argument from a Slots object by
type: handles by value and handle variables from the slot of their position,
numbers as 1, texts as "x", other pointers into a zeroed buffer of the slot.
With ROWS.txt and ROWS.inc, also writes the table's rows (lines of a name
and a kind; "#" starts a comment) as C++ initialisers.
usage: header_calls.py CorvanaBridge.h OUTPUT.inc [ROWS.txt ROWS.inc]
"""
import re
import sys


def prototypes(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"#[^\n]*", " ", text)
    text = re.sub(r"\s+", " ", text)
    for match in re.finditer(r"([A-Za-z_][\w \*]*?)\b([A-Za-z_]\w*) ?\(([^;{}()]*)\) ?;", text):
        result, name, params = match.group(1).strip(), match.group(2), match.group(3).strip()
        if result.startswith("typedef") or result in ("return", "else"):
            continue
        parsed = []
        if params not in ("", "void"):
            for param in params.split(","):
                param = param.strip()
                # An array parameter is a pointer.
                param = re.sub(r"^(.*?)([A-Za-z_]\w*) ?\[\w*\]$", r"\1* \2", param)
                found = re.match(r"(.*?)([A-Za-z_]\w*)$", param)
                parsed.append((found.group(1).replace(" *", "*").strip(), found.group(2)))
        yield result, name, parsed


def argument(index, ctype):
    bare = ctype.replace("const ", "").strip()
    if re.fullmatch(r"Cvb\w+Handle", bare):
        return f"static_cast<{bare}>(s.handles[{index}])"
    if re.fullmatch(r"Cvb\w+Handle\*", bare):
        return f"reinterpret_cast<{bare}>(&s.variables[{index}])"
    if re.fullmatch(r"Cvb\w+Func", bare):
        return "nullptr"
    if bare == "char*" and ctype.startswith("const"):
        return "\"x\""
    if bare.endswith("*"):
        return f"reinterpret_cast<{ctype}>(s.buffer({index}))"
    if bare in ("float", "double"):
        return f"{bare}(1)"
    return f"static_cast<{bare}>(s.number({index}))"


def main():
    header, output = sys.argv[1], sys.argv[2]
    with open(header, encoding="utf-8") as file:
        text = file.read()
    lines = ["// Generated from the C header by header_calls.py; do not edit.\n"]
    for result, name, params in prototypes(text):
        kinds = ", ".join(f'{{"{ctype}", "{pname}"}}' for ctype, pname in params)
        call = f"{name}({', '.join(argument(i, ctype) for i, (ctype, _) in enumerate(params))})"
        if result == "void":
            body = f"{call}; return Outcome::none;"
        elif result == "bool":
            body = f"return {call} ? Outcome::success : Outcome::failure;"
        else:
            body = f"return {call} ? Outcome::success : Outcome::failure;"
        lines.append(f'{{"{name}", {{{kinds}}}, []([[maybe_unused]] Slots& s) {{ {body} }}}},\n')
    with open(output, "w", encoding="utf-8") as file:
        file.writelines(lines)
    if len(sys.argv) == 5:
        rows = ["// Generated from rows.txt by header_calls.py; do not edit.\n"]
        with open(sys.argv[3], encoding="utf-8") as file:
            for line in file:
                line = line.split("#", 1)[0].split()
                if line:
                    rows.append(f'{{"{line[0]}", {line[1]}}},\n')
        with open(sys.argv[4], "w", encoding="utf-8") as file:
            file.writelines(rows)


if __name__ == "__main__":
    main()
