#!/usr/bin/env python3
"""Warm start-up of two or more builds of the program, started turn about against one data folder.

On a machine whose speed drifts from minute to minute, the figures of one build taken at one time
cannot be set beside another's taken later; started in turns, each build meets the same minutes.
Each build is a folder holding `bin/lumiview` and its `bin/libapp.so` (found before the build's own
through LD_LIBRARY_PATH) and, beside bin/, the build's `share/` with the language tables, which the
program finds relative to itself. Timed: from starting the process to its "First frame drawn" line,
offscreen, as a returning user who has ended the welcome tour.

  mkdir -p /tmp/new/bin   # and likewise for /tmp/old
  cp build/release/host/lumiview build/release/app/libapp.so /tmp/new/bin/
  cp -r build/release/share /tmp/new/
  bench/host/compare-startups.py /tmp/old /tmp/new [--rounds 11]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def start_once(build, home):
    environment = dict(os.environ, QT_QPA_PLATFORM='offscreen', HOME=home,
                       XDG_DATA_HOME=os.path.join(home, 'data'), XDG_CONFIG_HOME=os.path.join(home, 'config'),
                       XDG_RUNTIME_DIR=home, VISTARO_REPORT_FIRST_FRAME='1',
                       LD_LIBRARY_PATH=os.path.join(build, 'bin'))
    began = time.monotonic()
    program = subprocess.Popen([os.path.join(build, 'bin', 'lumiview')], env=environment,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seconds = None
    for line in program.stdout:
        if b'First frame drawn' in line:
            seconds = time.monotonic() - began
            break
    program.terminate()
    program.wait()
    if seconds is None:
        raise SystemExit(f'{build}: the program ended without drawing a frame')
    return seconds * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('builds', nargs='+')
    parser.add_argument('--rounds', type=int, default=11)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, 'data', 'Vistaro', 'Vistaro')
        os.makedirs(folder)
        # No discovery on the machine's networks; the welcome tour already ended (in a store of the
        # current schema version: one without it is a first start, which marks the tour not ended).
        with open(os.path.join(folder, 'preferences.json'), 'w') as preferences:
            preferences.write('{"vistaro.multicast_scan": false, "vistaro.mdns_scan": false, '
                              '"vistaro.version": 2, "vistaro.welcome_completed": true}')
        # The first start makes the identity; it is not counted.
        start_once(arguments.builds[0], home)
        times = {build: [] for build in arguments.builds}
        for _ in range(arguments.rounds):
            for build in arguments.builds:
                times[build].append(start_once(build, home))
    for build, measured in times.items():
        print(f'{build}: median {statistics.median(measured):.0f} ms, fastest {min(measured):.0f} ms, '
              f'all {" ".join(f"{t:.0f}" for t in measured)}')


if __name__ == '__main__':
    main()
