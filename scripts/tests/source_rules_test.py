"""Cases of scripts/test-steps/source-rules: each form the rules forbid is found, and the forms they
allow are not. `scripts/test-steps/source-rules` runs them before it reads src/."""
import importlib.machinery
import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader(
    "source_rules", os.path.join(os.path.dirname(HERE), "test-steps", "source-rules"))
_spec = importlib.util.spec_from_loader(_loader.name, _loader)
rules = importlib.util.module_from_spec(_spec)
_loader.exec_module(rules)

LINE = 'spdlog::logger& log() { return runtime::logger_of<"app::clash::core">(); }\n'


def faults_of(text, path="clash/core.cpp"):
    return rules.check_file(path, text)


class LoggerRules(unittest.TestCase):
    def test_forbidden_forms_are_found(self):
        cases = [
            ("a written target through runtime::logger",
             'void f() { runtime::logger("app::clash::core")->info("x"); }', "runtime::logger()"),
            ("a written target made into a text first",
             'void f() { runtime::logger(std::string("app::x"))->info("x"); }', "runtime::logger()"),
            ("a written target through a constant of the file",
             'constexpr std::string_view target = "app::x";\nvoid f() { runtime::logger(target)->info("x"); }',
             "runtime::logger()"),
            ("a logger found by name", 'void f() { spdlog::get("app::clash::core")->info("x"); }', "spdlog::get()"),
            ("a record through the default logger", 'void f() { spdlog::info("started {}", 1); }', "default logger"),
            ("the default logger itself", "void f() { spdlog::default_logger()->warn(\"x\"); }", "default logger"),
            ("a logger of its own", 'auto mine = spdlog::stdout_color_mt("mine");', "made by runtime/logger.h"),
            ("a logger of its own, made by hand", 'auto mine = std::make_shared<spdlog::logger>("mine");',
             "made by runtime/logger.h"),
            ("logger_of called in a body",
             'void f() { runtime::logger_of<"app::clash::core">().info("x"); }', "only in the one line"),
            ("logger_of kept in a variable",
             'void f() { auto& log = runtime::logger_of<"app::clash::core">(); log.info("x"); }',
             "only in the one line"),
            ("the same target named twice",
             LINE + 'spdlog::logger& core_log() { return runtime::logger_of<"app::clash::core">(); }\n',
             "named a second time (first on line 1)"),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                found = faults_of(text)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])
                self.assertIn("Shared helpers", found[0])

    def test_allowed_forms_pass(self):
        cases = [
            ("the file's one line, used", LINE + 'void f() { log().info("x"); }'),
            ("one line per target",
             LINE + 'spdlog::logger& feat_log() { return runtime::logger_of<"app::clash::feat">(); }\n'),
            ("inside runtime, unqualified", 'spdlog::logger& log() { return logger_of<"app::runtime::x">(); }\n'),
            ("a target chosen at run time",
             "void f(const std::string& target) { runtime::logger(target)->info(\"x\"); }"),
            ("the words in a comment or a text",
             '// spdlog::info("x") and runtime::logger("app")\nconst char* t = "spdlog::get(\\"a\\")";'),
            ("a logger handed in", "void f(spdlog::logger& log) { log.info(\"x\"); }"),
        ]
        for what, text in cases:
            with self.subTest(what):
                self.assertEqual(faults_of(text), [])

    def test_the_mechanism_and_the_log_setup_may_make_loggers(self):
        self.assertEqual(faults_of('auto l = std::make_shared<spdlog::logger>(name);\n'
                                   'auto e = spdlog::get(name);', "runtime/logger.cpp"), [])
        self.assertEqual(faults_of('spdlog::set_default_logger(std::make_shared<spdlog::logger>(""));',
                                   "utils/logging.cpp"), [])


class CoroutineRule(unittest.TestCase):
    def test_capturing_lambdas_in_a_co_await_statement(self):
        cases = [
            ("written after the co_await", "Task f() { auto r = co_await run([p] { return 1; }); }", 1),
            ("written before it", "Task f() { auto r = pair([p] { return 1; }, co_await g()); }", 1),
            ("before it, with parameters and a return type",
             "Task f() { auto r = pair([p](int a) mutable -> int { return a; }, co_await g()); }", 1),
            ("before it, after an initialiser", "Task f() { auto r = call(Pair{1, 2}, [p] {}, co_await g()); }", 1),
            ("named first", "Task f() { auto job = [p] { return 1; };\n auto r = co_await run(std::move(job)); }", 0),
            ("no capture", "Task f() { auto r = co_await run([] { return 1; }); }", 0),
            ("after a block", "Task f() { if (a) { use([p] {}); } auto r = co_await g(); }", 0),
            ("after a lambda's statement",
             "Task f() { auto job = [p] { return 1; }; co_await g(); }", 0),
            ("inside a lambda's body", "Task f() { auto job = [p]() -> Task { co_await g(); }; }", 0),
            ("an index, not a lambda", "Task f() { auto r = co_await g(items[i]); }", 0),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                found = faults_of(text)
                self.assertEqual(len(found), expected, found)
                if found:
                    self.assertIn("Coroutines under GCC 12", found[0])


if __name__ == "__main__":
    unittest.main()
