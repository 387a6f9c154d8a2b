; A stand-in for a board's DOS program, built with nasm -f bin into a .COM file.
; Appends two lines to DOSSIDE.TXT in the current directory: "T:" and the command
; tail byte for byte, "D:" and the current drive and directory; copies BRAQ.TMP,
; when there is one, to SEEN.TMP; writes a line to standard output; ends with code 0.
        org 100h

        mov ax, 3D01h           ; open DOSSIDE.TXT for writing, else create it
        mov dx, logName
        int 21h
        jnc opened
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc done
opened: mov [log], ax
        mov bx, ax
        mov ax, 4202h           ; to its end
        xor cx, cx
        xor dx, dx
        int 21h

        mov dx, tailMark
        mov cx, 2
        call put
        mov dx, 81h
        xor ch, ch
        mov cl, [80h]
        call put
        mov dx, lineEnd
        mov cx, 2
        call put

        mov ah, 19h             ; current drive
        int 21h
        add al, 'A'
        mov [drive], al
        mov ah, 47h             ; current directory of that drive
        xor dl, dl
        mov si, directory
        int 21h
        mov di, directory
        mov cx, 5               ; "D:", the drive, ":\"
count:  cmp byte [di], 0
        je counted
        inc di
        inc cx
        jmp count
counted:
        mov dx, dirMark
        call put
        mov dx, lineEnd
        mov cx, 2
        call put
        mov ah, 3Eh
        int 21h

        mov ax, 3D00h           ; BRAQ.TMP as the DOS side reads it, into SEEN.TMP
        mov dx, listName
        int 21h
        jc said
        mov [list], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, copyName
        int 21h
        jc said
        mov [log], ax
copy:   mov ah, 3Fh
        mov bx, [list]
        mov cx, 512
        mov dx, buffer
        int 21h
        jc closed
        or ax, ax
        jz closed
        mov cx, ax
        call put
        jmp copy
closed: mov ah, 3Eh
        mov bx, [log]
        int 21h
        mov ah, 3Eh
        mov bx, [list]
        int 21h

said:   mov ah, 40h             ; standard output: the screen, or NUL when redirected
        mov bx, 1
        mov cx, sayEnd - say
        mov dx, say
        int 21h
done:   mov ax, 4C00h
        int 21h

put:    mov ah, 40h             ; CX bytes at DX to the file [log]
        mov bx, [log]
        int 21h
        ret

logName  db 'DOSSIDE.TXT', 0
listName db 'BRAQ.TMP', 0
copyName db 'SEEN.TMP', 0
tailMark db 'T:'
dirMark  db 'D:'
drive    db 'C:\'
directory times 68 db 0
lineEnd  db 13, 10
say      db 'written to standard output', 13, 10
sayEnd:
log      dw 0
list     dw 0
buffer   times 512 db 0
