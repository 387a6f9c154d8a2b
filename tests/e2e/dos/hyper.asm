; A stand-in for a DOS HYPER program, built with nasm -f bin into a .COM file.
; Whatever it is asked, it writes FILE_ID.DIZ into the current directory, holding
; "from DOS HYPER:" and its command tail, and ends with code 3.
        org 100h

        mov ah, 3Ch
        xor cx, cx
        mov dx, memberName
        int 21h
        jc done
        mov bx, ax
        mov ah, 40h
        mov cx, markEnd - mark
        mov dx, mark
        int 21h
        mov ah, 40h
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        int 21h
        mov ah, 40h
        mov cx, 2
        mov dx, lineEnd
        int 21h
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C03h
        int 21h

memberName db 'FILE_ID.DIZ', 0
mark       db 'from DOS HYPER:'
markEnd:
lineEnd    db 13, 10
