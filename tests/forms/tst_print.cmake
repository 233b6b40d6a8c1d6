# Printing the shown table: layout through the recording printer, a real PDF read back with
# pdftotext, and a CUPS PDF printer: the system's, or a private cupsd that cups_pdf_printer.sh
# starts (skipped where CUPS or its PDF printer is not installed).
quarvel_add_test(NAME tst_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print.cpp ${CMAKE_CURRENT_LIST_DIR}/tst_find_fixture.h
                 LIBS quarvelcore jetwriter Qt6::Test Qt6::PrintSupport TIMEOUT 300)
