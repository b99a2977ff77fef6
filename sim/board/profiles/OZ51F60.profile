# Board with an OZ51F60 (synthetic chip family, testdata/chips/Option/OZ51F60.ozd).
identity     = POMRA-51C
# The OZ51F60 has no inside ID of its own (InsideID IsExist="0" in the chip list): the driver takes any
# answer that no listed chip claims, and refuses 7A1060, which the OZ51F60 entry itself claims.
chip_id      = 0x7A1001
info_size    = 0x08
flash_size   = 0x2000
opt_saddr    = 0x2000
option_bytes = 00 00
code 1FFE    = 00 00        # configuration word read at the top of flash: not protected
vbg          = 50 40
xram_saddr   = 0x0000
xram_size    = 0x0000
eraser_size  = 0x100
lcd_addr     = 0x0000
lcd_size     = 0x00
