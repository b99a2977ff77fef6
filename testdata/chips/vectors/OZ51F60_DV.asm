; OZ51F60: ICE monitor section at 0x1C00.
; sdas8051 -plosgff OZ51F60_DV.rel OZ51F60_DV.asm && sdld -i OZ51F60_DV.ihx OZ51F60_DV.rel
        .module oz51f60_dv
        ice_start = 0x1C00
        .include "DebugVector.inc"
