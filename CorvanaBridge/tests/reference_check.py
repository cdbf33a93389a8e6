#!/usr/bin/env python3
"""Checks that the C interface and the Java binding are documented.

    reference_check.py <CorvanaBridge.h> <folder of the binding's Java sources>

Every function the header declares and every Java native needs a doc comment
(/** ... */) right before it; every parameter needs an @param line, every
@param must name a parameter of the signature, and a function that returns a
value needs @return. Prints one line per fault; exit status 1 when there is
any, 0 otherwise.
"""
import pathlib
import re
import sys

C_DECLARATION = re.compile(
    r'^(?:extern "C"\s+)?(?!typedef\b|return\b)[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\(([^;{}()]*)\)\s*;',
    re.MULTILINE)
JAVA_NATIVE = re.compile(
    r'^[ \t]*(?:(?:public|protected|private|static|final|synchronized)\s+)*native\s+([\w\[\]<>.]+)\s+'
    r'([A-Za-z_]\w*)\s*\(([^)]*)\)\s*;', re.MULTILINE)
PARAM_TAG = re.compile(r'[@\\]param(?:\[[a-z, ]+\])?\s+([A-Za-z_]\w*)')
RETURN_TAG = re.compile(r'[@\\]returns?\b')


def doc_comment_before(text, start):
    """The doc comment that ends right before start (only blank space between), or None."""
    before = text[:start].rstrip()
    if not before.endswith('*/'):
        return None
    opening = before.rfind('/*')
    if opening < 0 or not before.startswith('/**', opening):
        return None
    return before[opening:]


def parameter_names(parameters):
    names = []
    for parameter in parameters.split(','):
        parameter = re.sub(r'\[[^\]]*\]', '', parameter).strip()
        if not parameter or parameter == 'void':
            continue
        found = re.findall(r'[A-Za-z_]\w*', parameter)
        if found:
            names.append(found[-1])
    return names


def check_comment(where, comment, parameters, returns_value, faults):
    if comment is None:
        faults.append(f'{where}: no doc comment')
        return
    documented = PARAM_TAG.findall(comment)
    for name in documented:
        if name not in parameters:
            faults.append(f'{where}: @param {name} is not a parameter')
    for name in parameters:
        if name not in documented:
            faults.append(f'{where}: parameter {name} has no @param')
    if returns_value and not RETURN_TAG.search(comment):
        faults.append(f'{where}: no @return')


def check_header(path, faults):
    text = path.read_text()
    count = 0
    for match in C_DECLARATION.finditer(text):
        name, parameters = match.group(1), match.group(2)
        returns_value = not re.match(r'(?:extern "C"\s+)?void\s+' + name + r'\b', match.group(0))
        line = text.count('\n', 0, match.start()) + 1
        check_comment(f'{path.name}:{line}: {name}', doc_comment_before(text, match.start()),
                      parameter_names(parameters), returns_value, faults)
        count += 1
    return count


def check_java(folder, faults):
    count = 0
    for path in sorted(folder.rglob('*.java')):
        text = path.read_text()
        for match in JAVA_NATIVE.finditer(text):
            result, name, parameters = match.groups()
            line = text.count('\n', 0, match.start()) + 1
            check_comment(f'{path.name}:{line}: {name}', doc_comment_before(text, match.start()),
                          parameter_names(parameters), result != 'void', faults)
            count += 1
    return count


def main(arguments):
    if len(arguments) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = []
    functions = check_header(pathlib.Path(arguments[1]), faults)
    natives = check_java(pathlib.Path(arguments[2]), faults)
    for fault in faults:
        print(fault)
    print(f'{functions} C functions, {natives} Java natives, {len(faults)} faults')
    # A parse that finds nothing would pass vacuously.
    if functions == 0 or natives == 0:
        print('no declarations found: wrong paths?')
        return 1
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
