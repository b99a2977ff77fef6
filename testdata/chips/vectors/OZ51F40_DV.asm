; OZ51F40: ICE monitor section at 0x7C00.
; sdas8051 -plosgff OZ51F40_DV.rel OZ51F40_DV.asm && sdld -i OZ51F40_DV.ihx OZ51F40_DV.rel
        .module oz51f40_dv
        ice_start = 0x7C00
        .include "DebugVector.inc"
