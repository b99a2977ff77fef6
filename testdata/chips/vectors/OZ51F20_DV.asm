; OZ51F20: ICE monitor section at 0x3C00.
; sdas8051 -plosgff OZ51F20_DV.rel OZ51F20_DV.asm && sdld -i OZ51F20_DV.ihx OZ51F20_DV.rel
        .module oz51f20_dv
        ice_start = 0x3C00
        .include "DebugVector.inc"
