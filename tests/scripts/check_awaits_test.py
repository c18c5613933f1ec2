#!/usr/bin/env python3
"""The coroutine shapes check on small sources of its own: each shape that GCC 12 compiles wrongly is
named with its line, the same work written with named values passes, and nothing outside a statement
that awaits (a lambda's own body, a condition apart from its statement, a comment) counts."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-awaits")


def run(source):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "Sample.cpp")
        with open(path, "w", encoding="utf-8") as file:
            file.write(textwrap.dedent(source))
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, [line.replace(path, "Sample.cpp") for line in done.stdout.splitlines()]


class CheckAwaitsTest(unittest.TestCase):
    def test_each_shape_is_named_with_its_line(self):
        cases = [
            ("co_await clean(session, mapped ? std::make_exception_ptr(*mapped) : failure);",
             "a conditional operator in a statement that awaits"),
            ("const bool ended = session ? co_await stop(session->id) : true;",
             "a conditional operator in a statement that awaits"),
            ('co_await end({.reason = QStringLiteral("unpaired")});',
             "a braced list in a statement that awaits"),
            ("co_await send(url, headers, {}, cancel);", "a braced list in a statement that awaits"),
            ("co_await run(Sources{device, [this] { return busy(); }});",
             "a braced list in a statement that awaits"),
            ("co_await chain.run<void>([this] { return startNow(); });",
             "a lambda in a statement that awaits"),
            ("if (!co_await until([&] { return done; }, 20s))\n        co_return;",
             "a lambda in a statement that awaits"),
        ]
        for statement, fault in cases:
            status, out = run("QCoro::Task<void> Thing::work() {\n    prepare();\n    %s\n}\n" % statement)
            self.assertEqual(status, 1, statement)
            self.assertEqual(out, ["Sample.cpp:3: " + fault], statement)

    def test_a_braced_default_of_a_coroutine_parameter_of_ours_is_named(self):
        status, out = run("""\
            QCoro::Task<void> endSession(SessionEnd end = {});
            QCoro::Task<Reply> send(QByteArray method, QList<Header> headers = {}, QByteArray body = {});
            void markStarted(const TraceFields& fields = {});
            """)
        self.assertEqual(status, 1)
        self.assertEqual(out, ["Sample.cpp:1: a braced default value of a coroutine's parameter"])

    def test_the_same_work_with_named_values_passes(self):
        status, out = run("""\
            QCoro::Task<void> Thing::work() {
                const SessionEnd end{.reason = QStringLiteral("unpaired")};
                co_await endSession(end);
                const auto start = [this] { return startNow(); };
                co_await chain.run<void>(start);
                bool ended = true;
                if (const Session* session = current())
                    ended = co_await stop(session->id);
                if (!co_await copying) {
                    notify(ended ? 1 : 2, Options{.loud = true});
                    co_return;
                }
                while (auto piece = co_await body.read()) {
                    bytes += *piece;
                }
                // co_await end({.reason = x ? a : b}); in a comment, and "co_await f(a ? b : c)" in a string.
                const auto work = [this]() -> QCoro::Task<int> { co_await ready(); co_return x ? 1 : 2; };
                co_return co_await withBody(request, codes, work);
            }
            QCoro::Task<void> endSession(SessionEnd end = SessionEnd());
            """)
        self.assertEqual(status, 0, out)

    def test_a_lambda_coroutine_is_read_statement_by_statement(self):
        status, out = run("""\
            QCoro::Task<Entry> Store::transition(QString id) {
                return enqueue([=, this]() -> QCoro::Task<Entry> {
                    const Entry entry = find(id);
                    co_await write(entry.kind == Kind::photo ? Status::capturing : Status::recording);
                    co_return entry;
                });
            }
            """)
        self.assertEqual(status, 1)
        self.assertEqual(out, ["Sample.cpp:4: a conditional operator in a statement that awaits"])


if __name__ == "__main__":
    unittest.main()
