# The IDE's first calls: capability codes, then the enumeration.
cap 0x6D   # look for the project file
cap 2; cap 100

enum
   features   ;  # blanks and empty commands are skipped
;;
