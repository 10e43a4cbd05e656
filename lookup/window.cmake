# The KestCnpj window and its browser session, the replica of the register's pages, and their tests.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets Svg HttpServer Test)

set(kestcnpj_dir ${CMAKE_CURRENT_LIST_DIR})

# The trace of the window's steps, on its own for the benchmark's bare engine, which writes the same one.
add_library(kestcnpj_trace STATIC ${kestcnpj_dir}/browser/Trace.cpp)
target_include_directories(kestcnpj_trace PUBLIC ${kestcnpj_dir})
target_link_libraries(kestcnpj_trace PUBLIC Qt6::Core)
kest_warnings(kestcnpj_trace)

# The window with everything but main(), so the window tests can build it around a scripted browser.
add_library(kestcnpj_window STATIC
  ${kestcnpj_dir}/unPrincipal.cpp
  ${kestcnpj_dir}/HandlerQueue.cpp
  ${kestcnpj_dir}/QueryAddress.cpp
  ${kestcnpj_dir}/browser/WebDocumentModel.cpp
  ${kestcnpj_dir}/resources/kestcnpj.qrc)
set_target_properties(kestcnpj_window PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(kestcnpj_window PUBLIC ${kestcnpj_dir})
target_link_libraries(kestcnpj_window PUBLIC kestcnpj_core kestcnpj_trace kest_common Qt6::Widgets
                                             Qt6::WebEngineWidgets Qt6::Svg)
kest_warnings(kestcnpj_window)

add_executable(KestCnpj ${kestcnpj_dir}/main.cpp)
target_link_libraries(KestCnpj PRIVATE kestcnpj_window)
kest_warnings(KestCnpj)

add_executable(kestcnpj_replica ${kestcnpj_dir}/tests/replica/RegisterReplica.cpp)
target_link_libraries(kestcnpj_replica PRIVATE Qt6::HttpServer)
kest_warnings(kestcnpj_replica)


set(kestcnpj_fixture ${kestcnpj_dir}/tests/fixtures/resposta_conteudo.html)

# The window's own logic against a scripted browser, on Qt's offscreen platform.
kest_test(kestcnpj_window_tests
  SOURCES ${kestcnpj_dir}/tests/window/WindowTest.cpp ${kestcnpj_dir}/tests/window/QueryAddressTest.cpp
          ${kestcnpj_dir}/tests/window/ScriptedDocumentModel.cpp
  LIBS kestcnpj_window Qt6::Test
  DEFINES KESTCNPJ_ANSWER_CONTENT="${kestcnpj_fixture}")

# The real program with the real browser engine under an X server, against the replica.
kest_test(kestcnpj_e2e_tests
  SOURCES ${kestcnpj_dir}/tests/e2e/KestCnpjE2ETest.cpp
  LIBS kest_common Qt6::Core ${CMAKE_DL_LIBS}
  LABELS browser
  DEFINES
    KESTCNPJ_PROGRAM="$<TARGET_FILE:KestCnpj>"
    KESTCNPJ_REPLICA="$<TARGET_FILE:kestcnpj_replica>"
    KESTCNPJ_ANSWER_CONTENT="${kestcnpj_fixture}"
    KESTCNPJ_EXPECTED_RESPONSE="${kestcnpj_dir}/tests/e2e/resposta_esperada.temp"
  DEPENDS KestCnpj kestcnpj_replica)

# The document model over the real browser engine, on Qt's offscreen platform.
kest_test(kestcnpj_browser_tests
  SOURCES ${kestcnpj_dir}/tests/browser/WebDocumentModelTest.cpp
  LIBS kestcnpj_window Qt6::Test
  LABELS browser)
