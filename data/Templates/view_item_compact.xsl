<?xml version="1.0" encoding="UTF-8"?>
<!-- Details view: compact card, a small cover beside the essentials. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:param name="pageheight" select="600"/>
  <xsl:param name="pagewidth" select="800"/>
  <!-- "dark" when the window is dark: the page takes light text on a dark ground. -->
  <xsl:param name="appearance" select="'light'"/>
  <!-- The thumbnail follows the panel height so that the card never needs scrolling. -->
  <xsl:variable name="coverwidth">
    <xsl:variable name="w" select="round(number($pageheight) * 0.45)"/>
    <xsl:choose>
      <xsl:when test="not($w &gt; 0)">100</xsl:when>
      <xsl:when test="$w &gt; 140">140</xsl:when>
      <xsl:when test="$w &lt; 60">60</xsl:when>
      <xsl:otherwise><xsl:value-of select="$w"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <style type="text/css">
          body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; font-size: 9pt; color: #222222; margin: 4px; }
          a { color: #1f5f8b; text-decoration: none; }
          .title { font-size: 12pt; font-weight: bold; color: #1d3a52; }
          .by { color: #1d3a52; }
          .dim { color: #7d8a96; }
          .stars { color: #d19a12; }
          .tag { background-color: #e3eef6; color: #1d3a52; font-size: 8pt; }
          <xsl:if test="$appearance = 'dark'">
          body { color: #e6e9ec; }
          a { color: #7cbcf0; }
          .title { color: #cfe3f5; }
          .by { color: #cfe3f5; }
          .dim { color: #9aa6b2; }
          .stars { color: #e6b347; }
          .tag { background-color: #233445; color: #cfe3f5; }
          </xsl:if>
        </style>
      </head>
      <body><xsl:apply-templates select="bookinfo/booklist/book[1]"/></body>
    </html>
  </xsl:template>

  <xsl:template match="book">
    <xsl:variable name="main" select="mainsection"/>
    <table width="100%" cellspacing="0" cellpadding="4">
      <tr>
        <xsl:if test="coverfront!=''">
          <td valign="top" width="{$coverwidth + 8}">
            <xsl:variable name="src"><xsl:call-template name="fileurl"><xsl:with-param name="path" select="coverfront"/></xsl:call-template></xsl:variable>
            <a href="{$src}" class="cover"><img src="{$src}" width="{$coverwidth}" alt="Front cover" border="0"/></a>
          </td>
        </xsl:if>
        <td valign="top">
          <div class="title"><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template>
            <xsl:if test="$main/subtitle!=''"><span class="dim"> &#8212; <xsl:value-of select="$main/subtitle"/></span></xsl:if></div>
          <xsl:if test="$main/credits/credit[role='Author']">
            <div class="by"><xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/></xsl:call-template></div>
          </xsl:if>
          <div class="dim">
            <xsl:value-of select="publisher/displayname"/>
            <xsl:if test="publisher and publicationdate/date!=''">, </xsl:if>
            <xsl:value-of select="publicationdate/date"/>
            <xsl:if test="format"> &#183; <xsl:value-of select="format/displayname"/></xsl:if>
            <xsl:if test="$main/pagecount!=''"> &#183; <xsl:value-of select="$main/pagecount"/> pages</xsl:if>
          </div>
          <xsl:if test="isbn!=''"><div class="dim">ISBN <xsl:value-of select="isbn"/></div></xsl:if>
          <xsl:if test="$main/series"><div>Series: <xsl:value-of select="$main/series/displayname"/>
            <xsl:if test="issuenr!=''"> #<xsl:value-of select="issuenr"/></xsl:if></div></xsl:if>
          <xsl:if test="$main/myrating!=''"><div><xsl:call-template name="rating"><xsl:with-param name="value" select="$main/myrating"/></xsl:call-template></div></xsl:if>
          <xsl:if test="genres/genre"><div><xsl:for-each select="genres/genre"><span class="tag">&#160;<xsl:value-of select="displayname"/>&#160;</span><xsl:text> </xsl:text></xsl:for-each></div></xsl:if>
          <xsl:if test="loan"><div><b>Lent to <xsl:value-of select="loan/loanedto/displayname"/></b>
            <xsl:if test="loan/duedate/date!=''">, due <xsl:value-of select="loan/duedate/date"/></xsl:if></div></xsl:if>
          <xsl:if test="$main/plot!=''"><p><xsl:value-of select="$main/plot"/></p></xsl:if>
        </td>
      </tr>
    </table>
  </xsl:template>
</xsl:stylesheet>
