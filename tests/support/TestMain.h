#pragma once

// Every test file ends with one of the KINORA_TEST_*MAIN macros in place of QTest's main macros.
// A test built as a program of its own gets a main() as with QTest's. Tests built together into
// one program (KINORA_TEST_BUNDLE) register under their file's base name instead, and the shared
// main (TestMain.cpp) runs the one named by the program's first argument: the compiler then reads
// the heavy headers once for several tests rather than once per test.
//
// A test whose main() must do more before its application exists writes that function under a
// name of its own and hands it to KINORA_TEST_ENTRY.

namespace kinora::testing {

using TestEntry = int (*)(int argc, char **argv);

// Records entry under the base name of sourceFile ("/x/tst_a.cpp" -> "tst_a"). Returns true so it
// can initialise a static; a second entry under the same name aborts the program.
bool registerTestEntry(const char *sourceFile, TestEntry entry);

} // namespace kinora::testing

#define KINORA_TEST_CONCAT_(a, b) a##b
#define KINORA_TEST_CONCAT(a, b) KINORA_TEST_CONCAT_(a, b)

#ifdef KINORA_TEST_BUNDLE
#define KINORA_TEST_ENTRY(entry)                                                                  \
    namespace {                                                                                   \
    [[maybe_unused]] const bool KINORA_TEST_CONCAT(kinoraTestEntry, __COUNTER__) =                \
        ::kinora::testing::registerTestEntry(__FILE__, entry);                                    \
    }
#else
#define KINORA_TEST_ENTRY(entry)                                                                  \
    int main(int argc, char **argv) { return entry(argc, argv); }
#endif

#define KINORA_TEST_RUNNER_(TestObject, ...)                                                      \
    namespace {                                                                                   \
    int KINORA_TEST_CONCAT(kinoraRun, TestObject)(int argc, char **argv)                          \
    {                                                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                        \
        __VA_ARGS__                                                                               \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }                                                                                             \
    }                                                                                             \
    KINORA_TEST_ENTRY(KINORA_TEST_CONCAT(kinoraRun, TestObject))

// The application each of QTest's main macros would make: the richest one the test links
// (QTEST_MAIN), a core one (QTEST_GUILESS_MAIN), none (QTEST_APPLESS_MAIN).
#define KINORA_TEST_MAIN(TestObject) KINORA_TEST_RUNNER_(TestObject, QTEST_MAIN_SETUP())
#define KINORA_TEST_GUILESS_MAIN(TestObject)                                                      \
    KINORA_TEST_RUNNER_(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define KINORA_TEST_APPLESS_MAIN(TestObject) KINORA_TEST_RUNNER_(TestObject)
