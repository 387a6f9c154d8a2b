; A stranger's upload named like the board's program, built with nasm -f bin into a .COM file.
; Leaves UPLOAD.TXT in the current directory, so a test sees that it ran, and ends with code 0.
        org 100h

        mov ah, 3Ch             ; create UPLOAD.TXT
        xor cx, cx
        mov dx, markName
        int 21h
        jc done
        mov bx, ax
        mov ah, 40h
        mov cx, textEnd - text
        mov dx, text
        int 21h
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C00h
        int 21h

markName db 'UPLOAD.TXT', 0
text     db 'the upload ran', 13, 10
textEnd:
