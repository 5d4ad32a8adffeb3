# The API script with the speaker worklet's source put in its place, as a raw template
# literal: the worklet may hold no backquote and no "${".
file(READ ${API} api)
file(READ ${WORKLET} worklet)
string(FIND "${worklet}" "`" backquote)
string(FIND "${worklet}" "\${" substitution)
if(NOT backquote EQUAL -1 OR NOT substitution EQUAL -1)
  message(FATAL_ERROR "${WORKLET}: no backquote and no \"\${\" may appear in it")
endif()
string(REPLACE "/*@SPEAKER_WORKLET@*/" "String.raw`${worklet}`" joined "${api}")
file(WRITE ${OUT} "${joined}")
