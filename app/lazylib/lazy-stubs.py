#!/usr/bin/env python3
"""Writes the stubs through which a program calls a set of shared libraries that it loads only at the
first call into them.

  lazy-stubs.py OUT.cpp PREFIX LABEL LIBRARY...

For every function that the libraries export, OUT.cpp defines a hidden function of the same name: a
stub that jumps to the library's own function once it is known. Its first call loads the libraries
(LazyLibraries.h) and looks the function up, with the caller's arguments kept in their registers, so
that the stubs serve every signature, variadic ones too. Variables are left out: code that reads one
of the libraries' variables does not link, and calls the function that gives it instead.
"""
import subprocess
import sys


def soname(library):
    for line in subprocess.run(['readelf', '-dW', library], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        if '(SONAME)' in line:
            return line.split('[', 1)[1].rstrip(']')
    raise SystemExit(f'{library}: no SONAME')


def functions(library):
    """The functions the library defines and exports, in the order nm lists them."""
    listing = subprocess.run(['nm', '-D', '--defined-only', '--format=posix', library], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        name, kind = line.split()[:2]
        if kind in ('T', 'W', 'i') and '@' not in name:
            yield name


def main():
    out, prefix, label, libraries = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    names = []
    seen = set()
    for library in libraries:
        for name in functions(library):
            if name not in seen:
                seen.add(name)
                names.append(name)
    slots = f'vistaro_lazy_{prefix}_slots'
    first_call = f'vistaro_lazy_{prefix}_first_call'
    resolve = f'vistaro_lazy_{prefix}_resolve'
    sonames = ', '.join(f'"{soname(library)}"' for library in libraries)
    lines = [
        f'// Written by app/lazylib/lazy-stubs.py at build time: the {len(names)} functions of {label}, each',
        '// a stub that jumps to the library\'s own function, loaded at the first call into any of them.',
        '#include "lazylib/LazyLibraries.h"',
        '',
        '#include <cstdint>',
        '#include <cstring>',
        '',
        'namespace {',
        '',
        f'constexpr const char* sonames[] = {{{sonames}}};',
        '',
        '} // namespace',
        '',
        'extern "C" {',
        '',
        '// Zero until the function is known; the stubs read their slot with each call.',
        f'[[gnu::visibility("hidden"), gnu::used]] void* {slots}[{len(names)}];',
        '',
        '// The stub\'s index and name, which follow its code.',
        f'[[gnu::visibility("hidden"), gnu::used]] void* {resolve}(const char* stub) {{',
        '    // Never destroyed: threads may still make first calls while the program ends.',
        f'    static const LazyLibraries* const libraries = new LazyLibraries("{label}", sonames, {slots});',
        '    std::uint32_t index = 0;',
        '    std::memcpy(&index, stub, sizeof index);',
        '    return libraries->resolve(index, stub + sizeof index);',
        '}',
        '',
        '} // extern "C"',
        '',
        '// Every stub reads its slot and jumps there; an empty slot sends it, with the address of its index',
        '// and name in r11, to the first call. That keeps the argument registers (and al, the vector',
        '// register count of a variadic call) around the lookup and then jumps to the function found, with',
        '// the caller\'s return address still on the stack: at that jump the stack is as the caller left',
        '// it. The names lie beside the stubs\' code, read only at a first call.',
        'asm(R"(',
        '    .text',
        f'    .type {first_call}, @function',
        f'{first_call}:',
        '    push %rbp',
        '    mov %rsp, %rbp',
        '    push %rdi',
        '    push %rsi',
        '    push %rdx',
        '    push %rcx',
        '    push %r8',
        '    push %r9',
        '    push %rax',
        '    sub $136, %rsp',
    ]
    lines += [f'    movdqu %xmm{i}, {16 * i}(%rsp)' for i in range(8)]
    lines += [
        '    mov %r11, %rdi',
        f'    call {resolve}',
        '    mov %rax, %r11',
    ]
    lines += [f'    movdqu {16 * i}(%rsp), %xmm{i}' for i in range(8)]
    lines += [
        '    add $136, %rsp',
        '    pop %rax',
        '    pop %r9',
        '    pop %r8',
        '    pop %rcx',
        '    pop %rdx',
        '    pop %rsi',
        '    pop %rdi',
        '    pop %rbp',
        '    jmp *%r11',
        f'    .size {first_call}, .-{first_call}',
    ]
    for index, name in enumerate(names):
        lines += [
            f'    .globl {name}',
            f'    .hidden {name}',
            f'    .type {name}, @function',
            f'{name}:',
            f'    mov {slots}+{8 * index}(%rip), %r11',
            '    test %r11, %r11',
            '    jz 1f',
            '    jmp *%r11',
            '1:  lea 2f(%rip), %r11',
            f'    jmp {first_call}',
            f'2:  .long {index}',
            f'    .asciz "{name}"',
            f'    .size {name}, .-{name}',
        ]
    lines += [')");', '']
    with open(out, 'w') as file:
        file.write('\n'.join(lines))


if __name__ == '__main__':
    main()
