; KEL.PCK  Kelvane pick lists: your recent answers to KEL's questions
;
; When KEL asks for a name or a path, F4 opens the pick list of that
; question and offers your earlier answers again. KEL keeps this file up to
; date itself; you may edit it while KEL is not running.
;   [question]  starts the list of one question
;   other lines one earlier answer each, the most recent first; at most 10
; Lines that begin with a semicolon are comments; blank lines are ignored.

[Copy to]
A:\
C:\BACKUP
C:\KEL

[Move to]
C:\OLD
A:\

[Find file]
*.BAK
*.TMP
README.*

[Make directory]
C:\WORK
C:\LETTERS

[Change drive]
A:
C:

[Filter]
*.*
*.EXE
*.TXT
