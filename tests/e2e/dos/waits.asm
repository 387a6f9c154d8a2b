; A stand-in for a board's DOS program that waits for a key before it ends with errorlevel 0;
; under DOSBox without a display no key ever comes.
        org 100h

        xor ah, ah
        int 16h
        mov ax, 4C00h
        int 21h
