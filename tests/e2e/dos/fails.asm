; A stand-in for a board's DOS program that fails: it ends at once with errorlevel 3.
        org 100h

        mov ax, 4C03h
        int 21h
