# Checks that the page's contract module is the one contract/commands.json gives, builds the page
# with Vite and packs every emitted file, Brotli-compressed, into a generated C++ table, together
# with the CSP hash of every script.
find_program(NODE_EXECUTABLE node REQUIRED)
find_program(NPM_EXECUTABLE npm REQUIRED)

set(TAVRIN_PAGE_DIST "${CMAKE_BINARY_DIR}/dist")
set(TAVRIN_PAGE_TABLE_CPP "${CMAKE_BINARY_DIR}/generated/page_table.cpp")
set(TAVRIN_NODE_STAMP "${CMAKE_BINARY_DIR}/node_modules.stamp")

file(GLOB_RECURSE TAVRIN_PAGE_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/page/*.ts" "${CMAKE_SOURCE_DIR}/page/*.tsx"
     "${CMAKE_SOURCE_DIR}/page/*.css" "${CMAKE_SOURCE_DIR}/page/*.html"
     "${CMAKE_SOURCE_DIR}/page/*.svg" "${CMAKE_SOURCE_DIR}/page/*.png")
list(FILTER TAVRIN_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
# The tables the page shares with the host.
file(GLOB TAVRIN_CONTRACT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/contract/*.json")

add_custom_command(
  OUTPUT "${TAVRIN_NODE_STAMP}"
  COMMAND sh "${CMAKE_SOURCE_DIR}/tools/ensure-node-modules.sh"
  COMMAND ${CMAKE_COMMAND} -E touch "${TAVRIN_NODE_STAMP}"
  DEPENDS "${CMAKE_SOURCE_DIR}/package.json" "${CMAKE_SOURCE_DIR}/package-lock.json"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  COMMENT "Installing the page's npm packages"
  VERBATIM)

add_custom_command(
  OUTPUT "${TAVRIN_PAGE_TABLE_CPP}"
  COMMAND "${NODE_EXECUTABLE}" tools/contract-module.mjs --check
  COMMAND ${CMAKE_COMMAND} -E env
          "TAVRIN_SERVICE_URL=${TAVRIN_SERVICE_URL}"
          "TAVRIN_IMAGE_HOST_URL=${TAVRIN_IMAGE_HOST_URL}"
          "TAVRIN_PAGE_OUT_DIR=${TAVRIN_PAGE_DIST}"
          "${NODE_EXECUTABLE}" node_modules/vite/bin/vite.js build --config page/vite.config.ts
          --logLevel warn
  COMMAND "${NODE_EXECUTABLE}" tools/pack-page.mjs "${TAVRIN_PAGE_DIST}" "${TAVRIN_PAGE_TABLE_CPP}"
  DEPENDS ${TAVRIN_PAGE_SOURCES} ${TAVRIN_CONTRACT_FILES} "${TAVRIN_NODE_STAMP}"
          "${CMAKE_SOURCE_DIR}/page/vite.config.ts"
          "${CMAKE_SOURCE_DIR}/page/tsconfig.json" "${CMAKE_SOURCE_DIR}/tools/pack-page.mjs"
          "${CMAKE_SOURCE_DIR}/contract/commands.json" "${CMAKE_SOURCE_DIR}/tools/contract-module.mjs"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  COMMENT "Building the page and packing it into the executable"
  VERBATIM)

add_custom_target(tavrin_page_build DEPENDS "${TAVRIN_PAGE_TABLE_CPP}")
