<?xml version="1.0" encoding="UTF-8"?>
<!-- Print: the series with the volumes held and missing, to take along to the bookshop. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><xsl:value-of select="seriesinfo/title"/></title>
        <style type="text/css">
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9pt; }
          .head { background-color: #dddddd; font-weight: bold; }
          .shade { background-color: #f3f3f3; }
          .missing { color: #8b0000; }
          .number { text-align: center; }
        </style>
      </head>
      <body>
        <h2><xsl:value-of select="seriesinfo/title"/></h2>
        <p><xsl:value-of select="seriesinfo/seriescount"/> series, <xsl:value-of select="seriesinfo/completecount"/> complete</p>
        <table width="100%" cellspacing="0" cellpadding="3" border="1" style="border-collapse: collapse; border-color: #999999;">
          <tr class="head"><td>Series</td><td>Held</td><td>Missing</td><td>Read</td><td>Wished</td><td>Complete</td></tr>
          <xsl:for-each select="seriesinfo/serieslist/series">
            <tr>
              <xsl:if test="position() mod 2 = 0"><xsl:attribute name="class">shade</xsl:attribute></xsl:if>
              <td><xsl:value-of select="name"/></td>
              <td><xsl:value-of select="held"/></td>
              <td class="missing"><xsl:value-of select="missing"/></td>
              <td class="number"><xsl:value-of select="read"/></td>
              <td class="number"><xsl:value-of select="wished"/></td>
              <td><xsl:if test="complete = 'yes'">Complete</xsl:if></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
