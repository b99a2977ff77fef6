# Board with an OZ51F40 (synthetic chip family, testdata/chips/Option/OZ51F40.ozd).
# The OZ51F40 is debugged on the same ICE board as the OZ51F20 (its description names POMRA-51A). The
# OZ51F20's switch to this chip answers 7A1028 instead (poke nvr 0 7a 10 28).
identity     = POMRA-51A
chip_id      = 0x7A1040
info_size    = 0x20
flash_size   = 0x8000
opt_saddr    = 0x7FF8
option_bytes = 00 00 00 00
code 7FFE    = 00 00        # configuration word read at the top of flash: not protected
vbg          = 50 40        # valid for the chip's VBG check
xram_saddr   = 0x0100
xram_size    = 0x0300
eraser_size  = 0x400
lcd_addr     = 0x0000
lcd_size     = 0x00
